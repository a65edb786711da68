/*
 * Streams a source file into a QSaveFile, which collects the data in a temporary file until
 * commit() puts it at the target; each way out of saveTo() emits one notice.
 */
#include "ui/conversation/AttachmentSaver.h"

#include "ui/conversation/ConversationTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

bool AttachmentSaver::saveTo(const QString &sourcePath, const QUrl &target)
{
    const QString path = target.isLocalFile() ? target.toLocalFile() : target.toString();
    QFile source(sourcePath);
    QSaveFile copy(path);
    // The source is opened first, so an open source in the failure branch means that the target
    // refused.
    if (!source.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly)) {
        Q_EMIT notice(source.isOpen() ? copy.errorString() : source.errorString());
        return false;
    }
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        // Before the end of the source, an empty chunk counts as a failed read.
        if (chunk.isEmpty() || copy.write(chunk) != chunk.size()) {
            copy.cancelWriting();
            Q_EMIT notice(source.error() != QFile::NoError ? source.errorString() : copy.errorString());
            return false;
        }
    }
    if (!copy.commit()) {
        Q_EMIT notice(copy.errorString());
        return false;
    }
    Q_EMIT notice(ConversationTexts::savedIn(QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
    return true;
}
