#pragma once

#include <QList>
#include <QStringList>

class SqliteConnection;

// Which media references a deletion sets free. Messages refer to media through media_ref and
// link_preview_image_ref, a conversation through its avatar; a reference that no remaining
// message uses is released (its media entry deleted, its cached file left to the caller).
// Worker-side steps: each runs on the caller's connection, inside its transaction when there is one.
class MediaReferences
{
public:
    // The conversation's avatar, then the media and link preview image references of its messages.
    static QStringList collectConversation(SqliteConnection &db, qint64 conversationId);
    // The media and link preview image references of those messages of the conversation.
    static QStringList collectMessages(SqliteConnection &db, qint64 conversationId, const QList<qint64> &messageIds);
    // Deletes the media entries among the references that no message uses.
    static void deleteEntriesIfOrphaned(SqliteConnection &db, const QStringList &refs);
    // The references (without empty ones, each once, in order) that no message uses.
    static QStringList orphaned(SqliteConnection &db, const QStringList &refs);
    // Without empty texts, each once, in order of first appearance.
    static QStringList distinct(const QStringList &refs);
};
