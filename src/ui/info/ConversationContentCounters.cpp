/*
 * Counts a list of messages in one pass, by content type, with file messages split further into
 * GIFs, music and other files. `fromMessages` leaves that split to `fileKind`, which prefers the
 * stored media entry and falls back to the name's extension. Links are counted apart from the
 * type, so one message can raise two counters.
 */
#include "ui/info/ConversationContentCounters.h"

#include "chat/MessageContentType.h"

#include <QMimeDatabase>
#include <QRegularExpression>

namespace {

enum class FileKind { gif, music, file };

FileKind fileKind(const LocalMessage &message, const QHash<QString, LocalMediaEntry> &mediaEntries)
{
    // No reference and a reference without an entry both end at constEnd, so one test covers them.
    const auto entry = message.mediaRef() ? mediaEntries.constFind(*message.mediaRef()) : mediaEntries.constEnd();
    const bool known = entry != mediaEntries.constEnd();
    QString name = known && entry->fileName() ? *entry->fileName() : message.textContent().value_or(QString());
    name = name.trimmed().toLower();
    QString mime = known && entry->mimeType() ? *entry->mimeType() : QString();
    if (mime.isEmpty() && !name.isEmpty()) {
        // MatchExtension looks at the name alone, so the file need not exist on disk. "song.mp3"
        // gives an audio type; an unknown extension gives the default type, which is dropped and
        // leaves a plain file.
        const QMimeType guessed = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        if (!guessed.isDefault()) {
            mime = guessed.name();
        }
    }
    mime = mime.toLower();
    if (mime == u"image/gif" || name.endsWith(u".gif")) {
        return FileKind::gif;
    }
    return mime.startsWith(u"audio/") ? FileKind::music : FileKind::file;
}

} // namespace

ConversationContentCounters ConversationContentCounters::fromMessages(const QList<LocalMessage> &messages,
                                                                      const QHash<QString, LocalMediaEntry> &mediaEntries)
{
    static const QRegularExpression link(QStringLiteral("https?://"), QRegularExpression::CaseInsensitiveOption);
    ConversationContentCounters counters;
    counters.messages = int(messages.size());
    for (const LocalMessage &message : messages) {
        switch (message.contentType()) {
        case MessageContentType::image:
            ++counters.media;
            break;
        case MessageContentType::voice:
            ++counters.voice;
            break;
        case MessageContentType::file:
            switch (fileKind(message, mediaEntries)) {
            case FileKind::gif:
                ++counters.gifs;
                break;
            case FileKind::music:
                ++counters.music;
                break;
            case FileKind::file:
                ++counters.files;
                break;
            }
            break;
        default:
            break;
        }
        // One per message, however many links its text holds.
        if (message.textContent() && message.textContent()->contains(link)) {
            ++counters.links;
        }
    }
    return counters;
}
