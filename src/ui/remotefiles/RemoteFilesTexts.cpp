/*
 * Supplies the display strings of the remote file screen as free functions. All but
 * recentTransfers look their text up through the local tr on each call and keep nothing between
 * calls, so a string fetched after a language change comes in the new language. Text already
 * handed out stays as it was.
 */
#include "ui/remotefiles/RemoteFilesTexts.h"

#include <QCoreApplication>

namespace RemoteFilesTexts {

namespace {

// The first argument is the translation context: entries are found only under this exact name.
// Without a matching entry Qt returns the English source text itself.
QString tr(const char *text) { return QCoreApplication::translate("RemoteFilesTexts", text); }

} // namespace

QString fileManager() { return tr("File manager"); }
QString channelReady() { return tr("File channel ready"); }
QString channelConnecting() { return tr("File channel connecting…"); }
QString waitingForAccess() { return tr("Waiting for host file access approval"); }
QString accessDenied() { return tr("File access denied"); }
QString fullAccess() { return tr("Full file access"); }
QString readOnlyAccess() { return tr("Read-only file access"); }
QString accessGranted() { return tr("File access granted"); }
QString local() { return tr("Local"); }
QString remote() { return tr("Remote"); }
QString roots() { return tr("Roots"); }
QString up() { return tr("Up"); }
QString refresh() { return tr("Refresh"); }
QString clearSelection() { return tr("Clear selection"); }
QString folderIsEmpty() { return tr("Folder is empty"); }
QString dropHint() { return tr("Drop files here to send them to the remote machine"); }
QString sendToRemote() { return tr("Send to remote"); }
QString copyToLocal() { return tr("Copy to local"); }
QString selectedCount(int count) { return tr("%1 selected").arg(count); }
QString transferInProgress() { return tr("Transfer in progress"); }

QString uploading(const QString &name) { return tr("Uploading %1").arg(name); }
QString downloading(const QString &name) { return tr("Downloading %1").arg(name); }
// The lowest numbered marker is filled first, so 3 and 10 give "File 3 of 10", and a translation
// may still place the markers in another order.
QString fileOfTotal(int number, int total) { return tr("File %1 of %2").arg(number).arg(total); }
QString cancelTransfer() { return tr("Cancel transfer"); }
// The same English words in both languages.
QString recentTransfers() { return QStringLiteral("Recent transfers"); }
QString fileAlreadyExists() { return tr("File already exists"); }
QString alreadyExistsInFolder(const QString &name) { return tr("\"%1\" already exists in this folder.").arg(name); }
QString skip() { return tr("Skip"); }
QString keepBoth() { return tr("Keep both"); }
QString overwrite() { return tr("Overwrite"); }
// The surrounding spaces belong to the text and to its lookup key, here and in statsEta.
QString statsOf() { return tr(" of "); }
QString statsEta() { return tr(" • ETA "); }

} // namespace RemoteFilesTexts
