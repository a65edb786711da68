#pragma once

#include <QString>

#include <optional>

class SqliteConnection;

// The last-message summary of a conversation (text or marker, sequence number, time), which
// also orders the conversation list. Worker-side steps.
class ConversationSummary
{
public:
    static QString imageMarker() { return QStringLiteral("__image_message__"); }
    static QString videoMarker() { return QStringLiteral("__video_message__"); }
    static QString voiceMarker() { return QStringLiteral("__voice_message__"); }
    static QString withoutCopyMarker() { return QStringLiteral("__message_without_copy__"); }

    // The summary text of a message: a marker for images, videos, voice notes and messages without
    // a copy here, else its text.
    static std::optional<QString> text(int contentType, const std::optional<QString> &textContent);

    // Makes the message the conversation's last one, unless the stored last message is newer
    // (a higher sequence number): an older history page must not move the summary backwards.
    static void advance(SqliteConnection &db, qint64 conversationId, int contentType, qint64 seq, qint64 createdAtMs,
                        const std::optional<QString> &textContent);

    // Recomputes the summary from the newest stored message; without messages it is cleared
    // and the conversation stamped with `nowMs`.
    static void refresh(SqliteConnection &db, qint64 conversationId, qint64 nowMs);
};
