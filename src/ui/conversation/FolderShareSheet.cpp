/*
 * Shares by copying files into a folder the user picks and putting the text on the clipboard. The
 * folder is asked for first, and cancelling ends the share with neither files nor text handed
 * over. A failure is thrown as FileSystemException.
 */
#include "ui/conversation/FolderShareSheet.h"

#include "platform/FileSystemException.h"
#include "platform/FreeName.h"
#include "platform/PrivateFile.h"
#include "remote/TextClipboard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

void copyUnderFreeName(const QString &source, const QDir &folder)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemException(QStringLiteral("Could not read the file to share"), source);
    }
    const QByteArray bytes = file.readAll();
    const QString name = QFileInfo(source).fileName();
    QSet<QString> taken;
    QString candidate = name;
    // createNew itself tells whether the name was free, so no separate check can go stale before
    // the write. Each refused name joins the set, which keeps FreeName::next from offering it
    // again.
    while (!PrivateFile::createNew(folder.filePath(candidate), bytes)) {
        taken.insert(candidate);
        candidate = FreeName::next(name, taken);
    }
}

} // namespace

FolderShareSheet::FolderShareSheet(AskFolder askFolder, std::shared_ptr<TextClipboard> clipboard)
    : _askFolder(std::move(askFolder)), _clipboard(std::move(clipboard))
{
}

QCoro::Task<> FolderShareSheet::shareFiles(QStringList paths, QString text)
{
    const std::optional<QString> folder = co_await _askFolder();
    if (!folder) {
        co_return;
    }
    const QDir target(*folder);
    if (!target.exists()) {
        throw FileSystemException(QStringLiteral("The folder to share into does not exist"), *folder);
    }
    for (const QString &path : paths) {
        copyUnderFreeName(path, target);
    }
    // The text comes last: when a copy throws, the clipboard keeps its content, while files copied
    // before stay in the folder.
    if (!text.isEmpty()) {
        _clipboard->setText(text);
    }
}

QCoro::Task<> FolderShareSheet::shareText(QString text)
{
    _clipboard->setText(text);
    // Makes this function a coroutine, as the Task return type needs, though it waits for nothing.
    co_return;
}
