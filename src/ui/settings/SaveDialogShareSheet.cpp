/*
 * Shares a file by asking for a destination and writing a copy there through PrivateFile; a
 * cancelled dialog ends the share quietly.
 */
#include "ui/settings/SaveDialogShareSheet.h"

#include "platform/FileSystemException.h"
#include "platform/PrivateFile.h"

#include <QFile>
#include <QFileInfo>

SaveDialogShareSheet::SaveDialogShareSheet(AskDestination askDestination)
    : _askDestination(std::move(askDestination))
{
}

QCoro::Task<> SaveDialogShareSheet::shareFile(QString path, QString)
{
    const std::optional<QString> destination = co_await _askDestination(QFileInfo(path).fileName());
    if (!destination) {
        co_return;
    }
    // Opened only after the answer, so a cancel reads nothing and an unreadable source throws
    // before the destination is written.
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        throw FileSystemException(QStringLiteral("Could not read the file to share"), path);
    }
    PrivateFile::write(*destination, source.readAll());
}
