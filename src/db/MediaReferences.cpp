#include "db/MediaReferences.h"

#include "db/SqliteConnection.h"
#include "db/StoredValues.h"

#include <QSet>

QStringList MediaReferences::distinct(const QStringList &refs)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString &ref : refs) {
        if (!ref.isEmpty() && !seen.contains(ref)) {
            seen.insert(ref);
            result.append(ref);
        }
    }
    return result;
}

QStringList MediaReferences::collectConversation(SqliteConnection &db, qint64 conversationId)
{
    QStringList refs;
    {
        auto row = db.query("SELECT avatar_ref FROM conversations WHERE conversation_id = ?1 LIMIT 1");
        row->bind(conversationId);
        if (row->step()) {
            if (auto avatar = row->optionalText("avatar_ref")) {
                refs.append(*avatar);
            }
        }
    }
    QStringList mediaRefs;
    QStringList previewRefs;
    auto rows = db.query("SELECT media_ref, link_preview_image_ref FROM messages WHERE conversation_id = ?1 "
                         "AND (media_ref IS NOT NULL OR link_preview_image_ref IS NOT NULL)");
    rows->bind(conversationId);
    while (rows->step()) {
        if (auto media = rows->optionalText("media_ref")) {
            mediaRefs.append(*media);
        }
        if (auto preview = rows->optionalText("link_preview_image_ref")) {
            previewRefs.append(*preview);
        }
    }
    return distinct(refs + mediaRefs + previewRefs);
}

QStringList MediaReferences::collectMessages(SqliteConnection &db, qint64 conversationId, const QList<qint64> &messageIds)
{
    QStringList mediaRefs;
    QStringList previewRefs;
    auto rows = db.query("SELECT media_ref, link_preview_image_ref FROM messages WHERE conversation_id = ?1 "
                         "AND message_id IN (SELECT value FROM json_each(?2)) "
                         "AND (media_ref IS NOT NULL OR link_preview_image_ref IS NOT NULL)");
    rows->bind(conversationId, StoredValues::jsonList(messageIds));
    while (rows->step()) {
        if (auto media = rows->optionalText("media_ref")) {
            mediaRefs.append(*media);
        }
        if (auto preview = rows->optionalText("link_preview_image_ref")) {
            previewRefs.append(*preview);
        }
    }
    return distinct(mediaRefs + previewRefs);
}

void MediaReferences::deleteEntriesIfOrphaned(SqliteConnection &db, const QStringList &refs)
{
    if (refs.isEmpty()) {
        return;
    }
    auto statement = db.query("DELETE FROM media_entries WHERE media_ref IN (SELECT value FROM json_each(?1)) "
                              "AND NOT EXISTS (SELECT 1 FROM messages m WHERE m.media_ref = media_entries.media_ref "
                              "OR m.link_preview_image_ref = media_entries.media_ref)");
    statement->bind(StoredValues::jsonList(refs));
    statement->execute();
}

QStringList MediaReferences::orphaned(SqliteConnection &db, const QStringList &refs)
{
    const QStringList candidates = distinct(refs);
    if (candidates.isEmpty()) {
        return {};
    }
    QSet<QString> used;
    auto rows = db.query("SELECT media_ref AS ref FROM messages WHERE media_ref IN (SELECT value FROM json_each(?1)) "
                         "UNION SELECT link_preview_image_ref AS ref FROM messages "
                         "WHERE link_preview_image_ref IN (SELECT value FROM json_each(?1))");
    rows->bind(StoredValues::jsonList(candidates));
    while (rows->step()) {
        used.insert(rows->text("ref"));
    }
    QStringList result;
    for (const QString &ref : candidates) {
        if (!used.contains(ref)) {
            result.append(ref);
        }
    }
    return result;
}
