#include "support/LegacySchemaBuilder.h"

#include "support/RawSqlite.h"

#include <QStringList>

#include <vector>

namespace {

struct Column
{
    int since;
    const char *definition;
};

struct Table
{
    const char *name;
    int since;
    std::vector<Column> columns;
    const char *constraint = nullptr;
    // Until this version the table had the column list and constraint below instead.
    int reshapedAt = 0;
    std::vector<Column> earlierColumns = {};
    const char *earlierConstraint = nullptr;
};

// When each table and column first existed. The two identity agreement keys arrived at
// version 5 (NOT NULL in files created from then on).
const std::vector<Table> &history()
{
    static const std::vector<Table> tables{
        {"conversations",
         1,
         {{1, "conversation_id INTEGER PRIMARY KEY"},
          {1, "type INTEGER NOT NULL DEFAULT 0"},
          {1, "peer_uin TEXT"},
          {1, "title TEXT"},
          {25, "avatar_ref TEXT"},
          {25, "avatar_path TEXT"},
          {1, "last_message_text TEXT"},
          {1, "last_message_seq INTEGER"},
          {1, "last_message_at INTEGER"},
          {1, "unread_count INTEGER NOT NULL DEFAULT 0"},
          {7, "channel_role INTEGER"},
          {9, "group_role INTEGER"},
          {10, "can_send_messages INTEGER NOT NULL DEFAULT 1"},
          {11, "is_bot INTEGER NOT NULL DEFAULT 0"},
          {6, "e2e_enabled INTEGER NOT NULL DEFAULT 0"},
          {6, "e2e_safety_number TEXT"},
          {6, "e2e_key_changed INTEGER NOT NULL DEFAULT 0"},
          {15, "parent_conversation_id INTEGER"},
          {15, "task_owner_uin TEXT"},
          {15, "task_assignee_uin TEXT"},
          {15, "task_status INTEGER"},
          {15, "task_due_at INTEGER"},
          {15, "task_description TEXT"},
          {16, "task_source_message_id INTEGER"},
          {1, "updated_at INTEGER NOT NULL DEFAULT 0"},
          {18, "hidden INTEGER NOT NULL DEFAULT 0"}}},
        {"messages",
         1,
         {{1, "message_id INTEGER PRIMARY KEY"},
          {1, "conversation_id INTEGER NOT NULL"},
          {1, "seq INTEGER NOT NULL"},
          {1, "sender_uin TEXT NOT NULL"},
          {1, "content_type INTEGER NOT NULL DEFAULT 0"},
          {1, "text_content TEXT"},
          {12, "media_ref TEXT"},
          {1, "reply_to INTEGER"},
          {8, "forward_from_message_id INTEGER"},
          {8, "forward_author_uin TEXT"},
          {23, "forward_source_conversation_id INTEGER"},
          {23, "forward_source_conversation_type INTEGER"},
          {23, "forward_source_conversation_title TEXT"},
          {26, "link_preview_url TEXT"},
          {26, "link_preview_title TEXT"},
          {26, "link_preview_description TEXT"},
          {26, "link_preview_site_name TEXT"},
          {26, "link_preview_image_ref TEXT"},
          {1, "created_at INTEGER NOT NULL"},
          {8, "edit_version INTEGER NOT NULL DEFAULT 0"},
          {8, "edited_at INTEGER"},
          {1, "delivered INTEGER NOT NULL DEFAULT 0"},
          {1, "read_by_peer INTEGER NOT NULL DEFAULT 0"}},
         "UNIQUE(conversation_id, seq)"},
        {"contacts",
         1,
         {{1, "uin TEXT PRIMARY KEY"},
          {1, "display_name TEXT NOT NULL"},
          {24, "local_display_name TEXT"},
          {1, "username TEXT"},
          {11, "is_bot INTEGER NOT NULL DEFAULT 0"},
          {2, "is_online INTEGER NOT NULL DEFAULT 0"},
          {2, "last_seen_at INTEGER"},
          {1, "added_at INTEGER NOT NULL"}}},
        {"sync_state", 1, {{1, "key TEXT PRIMARY KEY"}, {1, "value TEXT NOT NULL"}}},
        {"outbox_messages",
         2,
         {{2, "client_message_id TEXT PRIMARY KEY"},
          {2, "conversation_id INTEGER NOT NULL"},
          {2, "text_content TEXT NOT NULL"},
          {21, "content_type INTEGER NOT NULL DEFAULT 0"},
          {21, "media_ref TEXT"},
          {2, "reply_to INTEGER"},
          {2, "created_at INTEGER NOT NULL"},
          {2, "retry_count INTEGER NOT NULL DEFAULT 0"},
          {2, "last_attempt_at INTEGER"},
          {2, "error_text TEXT"}}},
        {"e2e_identity",
         3,
         {{3, "device_id TEXT PRIMARY KEY"},
          {3, "identity_public_key BLOB NOT NULL"},
          {3, "identity_private_key BLOB NOT NULL"},
          {5, "identity_agreement_public_key BLOB NOT NULL"},
          {5, "identity_agreement_private_key BLOB NOT NULL"},
          {3, "signed_prekey_public BLOB NOT NULL"},
          {3, "signed_prekey_private BLOB NOT NULL"},
          {3, "signed_prekey_signature BLOB NOT NULL"},
          {3, "signed_prekey_id INTEGER NOT NULL"},
          {3, "next_one_time_prekey_id INTEGER NOT NULL DEFAULT 1"},
          {3, "updated_at INTEGER NOT NULL"}}},
        {"e2e_one_time_prekeys",
         3,
         {{3, "prekey_id INTEGER PRIMARY KEY"},
          {3, "public_key BLOB NOT NULL"},
          {3, "private_key BLOB NOT NULL"},
          {3, "uploaded INTEGER NOT NULL DEFAULT 0"},
          {3, "consumed INTEGER NOT NULL DEFAULT 0"},
          {3, "created_at INTEGER NOT NULL"}}},
        {"e2e_ratchet_sessions",
         3,
         {{3, "peer_device_id TEXT PRIMARY KEY"},
          {3, "peer_identity_key BLOB NOT NULL"},
          {3, "root_key BLOB NOT NULL"},
          {3, "sending_chain_key BLOB"},
          {3, "receiving_chain_key BLOB"},
          {3, "sending_counter INTEGER NOT NULL DEFAULT 0"},
          {3, "receiving_counter INTEGER NOT NULL DEFAULT 0"},
          {3, "previous_counter INTEGER NOT NULL DEFAULT 0"},
          {28, "needs_sending_ratchet INTEGER NOT NULL DEFAULT 0"},
          {5, "pending_initial_message INTEGER NOT NULL DEFAULT 0"},
          {5, "initiator_ephemeral_public_key BLOB"},
          {5, "peer_signed_prekey_id INTEGER"},
          {5, "peer_one_time_prekey_id INTEGER"},
          {28, "local_ratchet_public_key BLOB"},
          {28, "local_ratchet_private_key BLOB"},
          {28, "remote_ratchet_public_key BLOB"},
          {6, "peer_user_uin TEXT"},
          {3, "created_at INTEGER NOT NULL"},
          {3, "updated_at INTEGER NOT NULL"}}},
        {"e2e_skipped_message_keys",
         27,
         {{31, "peer_device_id TEXT NOT NULL"},
          {31, "ratchet_public_key BLOB NOT NULL DEFAULT x''"},
          {31, "counter INTEGER NOT NULL"},
          {31, "message_key BLOB NOT NULL"},
          {31, "created_at INTEGER NOT NULL"}},
         "PRIMARY KEY (peer_device_id, ratchet_public_key, counter)",
         31,
         {{27, "peer_device_id TEXT NOT NULL"},
          {27, "counter INTEGER NOT NULL"},
          {27, "message_key BLOB NOT NULL"},
          {27, "created_at INTEGER NOT NULL"}},
         "PRIMARY KEY (peer_device_id, counter)"},
        {"message_reactions",
         4,
         {{4, "message_id INTEGER NOT NULL"},
          {4, "conversation_id INTEGER NOT NULL"},
          {4, "reactor_uin TEXT NOT NULL"},
          {4, "emoji TEXT NOT NULL"},
          {4, "created_at INTEGER NOT NULL"}},
         "PRIMARY KEY (message_id, reactor_uin, emoji)"},
        {"media_entries",
         13,
         {{13, "media_ref TEXT PRIMARY KEY"},
          {13, "mime_type TEXT"},
          {13, "file_size INTEGER"},
          {13, "file_name TEXT"},
          {13, "local_path TEXT"},
          {14, "e2e_media_key BLOB"},
          {20, "image_width INTEGER"},
          {20, "image_height INTEGER"},
          {20, "preview_path TEXT"},
          {13, "updated_at INTEGER NOT NULL"}}},
        {"call_history",
         17,
         {{17, "call_id TEXT PRIMARY KEY"},
          {17, "conversation_id INTEGER NOT NULL"},
          {17, "peer_uin TEXT NOT NULL"},
          {17, "peer_title TEXT"},
          {17, "media_type INTEGER NOT NULL"},
          {17, "is_outgoing INTEGER NOT NULL DEFAULT 0"},
          {17, "state INTEGER NOT NULL"},
          {17, "started_at INTEGER NOT NULL"},
          {17, "updated_at INTEGER NOT NULL"}}},
        {"private_contact_notes",
         19,
         {{19, "subject_uin TEXT PRIMARY KEY"}, {19, "text TEXT NOT NULL"}, {19, "updated_at INTEGER NOT NULL"}}},
        {"user_avatars",
         22,
         {{22, "uin TEXT PRIMARY KEY"},
          {22, "avatar_ref TEXT"},
          {22, "avatar_path TEXT"},
          {22, "updated_at INTEGER NOT NULL"}}},
        {"message_transcripts",
         29,
         {{29, "message_id INTEGER PRIMARY KEY"},
          {29, "conversation_id INTEGER NOT NULL"},
          {29, "text TEXT"},
          {29, "language TEXT"},
          {29, "engine TEXT NOT NULL"},
          {29, "status TEXT NOT NULL"},
          {29, "error TEXT"},
          {29, "updated_at INTEGER NOT NULL"}}},
        {"e2e_read_copies",
         32,
         {{32, "peer_device_id TEXT NOT NULL"},
          {32, "ciphertext_digest BLOB NOT NULL"},
          {32, "plaintext BLOB NOT NULL"},
          {32, "read_at INTEGER NOT NULL"}},
         "PRIMARY KEY (peer_device_id, ciphertext_digest)"},
        {"deleted_messages",
         32,
         {{32, "message_id INTEGER PRIMARY KEY"},
          {32, "conversation_id INTEGER NOT NULL"},
          {32, "deleted_at INTEGER NOT NULL"}}},
    };
    return tables;
}

struct Index
{
    int since;
    const char *sql;
};

const std::vector<Index> &indexes()
{
    static const std::vector<Index> all{
        {1, "CREATE INDEX idx_messages_conv ON messages(conversation_id, seq DESC)"},
        {4, "CREATE INDEX idx_message_reactions_conv_msg ON message_reactions(conversation_id, message_id, created_at)"},
        {17, "CREATE INDEX idx_call_history_updated_at ON call_history(updated_at DESC)"},
        {29, "CREATE INDEX idx_message_transcripts_conversation ON message_transcripts(conversation_id, updated_at DESC)"},
        {30, "CREATE INDEX idx_messages_kind_created_at ON messages(content_type, created_at DESC)"},
        {30, "CREATE INDEX idx_messages_links_created_at ON messages(created_at DESC) WHERE link_preview_url IS NOT NULL "
             "OR text_content LIKE '%http://%' OR text_content LIKE '%https://%'"},
        {30, "CREATE INDEX idx_conversations_updated_at ON conversations(updated_at DESC)"},
    };
    return all;
}

} // namespace

void LegacySchemaBuilder::create(const QString &path, int version)
{
    RawSqlite db(path);
    db.exec(QStringLiteral("BEGIN"));
    for (const Table &table : history()) {
        if (table.since > version) {
            continue;
        }
        const bool earlierShape = version < table.reshapedAt;
        QStringList parts;
        for (const Column &column : earlierShape ? table.earlierColumns : table.columns) {
            if (column.since <= version) {
                parts << QString::fromUtf8(column.definition);
            }
        }
        if (const char *constraint = earlierShape ? table.earlierConstraint : table.constraint) {
            parts << QString::fromUtf8(constraint);
        }
        db.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(QString::fromUtf8(table.name), parts.join(QStringLiteral(", "))));
    }
    for (const Index &index : indexes()) {
        if (index.since <= version) {
            db.exec(QString::fromUtf8(index.sql));
        }
    }
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
    db.exec(QStringLiteral("COMMIT"));
}
