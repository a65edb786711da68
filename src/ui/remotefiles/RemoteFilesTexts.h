#pragma once

#include <QString>

// The remote file manager's texts in the active language (AppLocalizations installs the
// translation). English is the source; the Russian forms live in the translation files.
namespace RemoteFilesTexts {

QString fileManager();
QString channelReady();
QString channelConnecting();
QString waitingForAccess();
QString accessDenied();
QString fullAccess();
QString readOnlyAccess();
QString accessGranted();
QString local();
QString remote();
QString roots();
QString up();
QString refresh();
QString clearSelection();
QString folderIsEmpty();
QString dropHint();
QString sendToRemote();
QString copyToLocal();
QString selectedCount(int count);
QString transferInProgress();

QString uploading(const QString &name);
QString downloading(const QString &name);
QString fileOfTotal(int number, int total);
QString cancelTransfer();
QString recentTransfers();
QString fileAlreadyExists();
QString alreadyExistsInFolder(const QString &name);
QString skip();
QString keepBoth();
QString overwrite();
// " of " and " • ETA " of the statistics line.
QString statsOf();
QString statsEta();

} // namespace RemoteFilesTexts
