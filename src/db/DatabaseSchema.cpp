#include "db/DatabaseSchema.h"

#include "db/SqliteConnection.h"

#include <initializer_list>

namespace {

void addColumns(SqliteConnection &db, const char *table, std::initializer_list<const char *> definitions)
{
    for (const char *definition : definitions) {
        db.execute(QByteArray("ALTER TABLE ") + table + " ADD COLUMN " + definition);
    }
}

} // namespace

const QSet<QString> &DatabaseSchema::conversationColumns()
{
    static const QSet<QString> columns{
        QStringLiteral("conversation_id"), QStringLiteral("type"), QStringLiteral("peer_uin"), QStringLiteral("title"),
        QStringLiteral("avatar_ref"), QStringLiteral("avatar_path"), QStringLiteral("last_message_text"),
        QStringLiteral("last_message_seq"), QStringLiteral("last_message_at"), QStringLiteral("unread_count"),
        QStringLiteral("channel_role"), QStringLiteral("group_role"), QStringLiteral("can_send_messages"),
        QStringLiteral("is_bot"), QStringLiteral("e2e_enabled"), QStringLiteral("e2e_safety_number"),
        QStringLiteral("e2e_key_changed"), QStringLiteral("parent_conversation_id"), QStringLiteral("task_owner_uin"),
        QStringLiteral("task_assignee_uin"), QStringLiteral("task_status"), QStringLiteral("task_due_at"),
        QStringLiteral("task_description"), QStringLiteral("task_source_message_id"), QStringLiteral("updated_at"),
        QStringLiteral("hidden")};
    return columns;
}

const QSet<QString> &DatabaseSchema::contactColumns()
{
    static const QSet<QString> columns{QStringLiteral("uin"),      QStringLiteral("display_name"),
                                       QStringLiteral("local_display_name"), QStringLiteral("username"),
                                       QStringLiteral("is_bot"),   QStringLiteral("is_online"),
                                       QStringLiteral("last_seen_at"), QStringLiteral("added_at")};
    return columns;
}

void DatabaseSchema::onCreate(SqliteConnection &db, int)
{
    _createCoreTables(db);
    _createOutboxTables(db);
    _createE2eTables(db);
    _createReadCopiesTable(db);
    _createDeletedMessagesTable(db);
    _createReactionTables(db);
    _createMediaTables(db);
    _createCallTables(db);
    _createPrivateContactNoteTables(db);
    _createAvatarTables(db);
    _createTranscriptTables(db);
    _createListOrderIndexes(db);
    _createHistoryGapsTable(db);
}

void DatabaseSchema::onUpgrade(SqliteConnection &db, int oldVersion, int newVersion)
{
    for (int step = 2; step <= newVersion && step <= currentVersion; ++step) {
        if (oldVersion < step) {
            _upgradeStep(db, step, oldVersion);
        }
    }
}

void DatabaseSchema::_upgradeStep(SqliteConnection &db, int step, int oldVersion)
{
    // A table created by an earlier step of the same upgrade already has its full definition,
    // hence the conditions on the old version.
    switch (step) {
    case 2:
        addColumns(db, "contacts", {"is_online INTEGER NOT NULL DEFAULT 0", "last_seen_at INTEGER"});
        _createOutboxTables(db);
        break;
    case 3:
        _createE2eTables(db);
        break;
    case 4:
        _createReactionTables(db);
        break;
    case 5:
        if (oldVersion == 3 || oldVersion == 4) {
            addColumns(db, "e2e_identity", {"identity_agreement_public_key BLOB", "identity_agreement_private_key BLOB"});
            addColumns(db, "e2e_ratchet_sessions",
                       {"pending_initial_message INTEGER NOT NULL DEFAULT 0", "initiator_ephemeral_public_key BLOB",
                        "peer_signed_prekey_id INTEGER", "peer_one_time_prekey_id INTEGER"});
        }
        break;
    case 6:
        addColumns(db, "conversations",
                   {"e2e_enabled INTEGER NOT NULL DEFAULT 0", "e2e_safety_number TEXT",
                    "e2e_key_changed INTEGER NOT NULL DEFAULT 0"});
        if (oldVersion >= 3) {
            addColumns(db, "e2e_ratchet_sessions", {"peer_user_uin TEXT"});
        }
        break;
    case 7:
        addColumns(db, "conversations", {"channel_role INTEGER"});
        break;
    case 8:
        addColumns(db, "messages",
                   {"forward_from_message_id INTEGER", "forward_author_uin TEXT", "edit_version INTEGER NOT NULL DEFAULT 0",
                    "edited_at INTEGER"});
        break;
    case 9:
        addColumns(db, "conversations", {"group_role INTEGER"});
        break;
    case 10:
        addColumns(db, "conversations", {"can_send_messages INTEGER NOT NULL DEFAULT 1"});
        break;
    case 11:
        addColumns(db, "conversations", {"is_bot INTEGER NOT NULL DEFAULT 0"});
        addColumns(db, "contacts", {"is_bot INTEGER NOT NULL DEFAULT 0"});
        break;
    case 12:
        addColumns(db, "messages", {"media_ref TEXT"});
        break;
    case 13:
        _createMediaTables(db);
        break;
    case 14:
        if (oldVersion >= 13) {
            addColumns(db, "media_entries", {"e2e_media_key BLOB"});
        }
        break;
    case 15:
        addColumns(db, "conversations",
                   {"parent_conversation_id INTEGER", "task_owner_uin TEXT", "task_assignee_uin TEXT", "task_status INTEGER",
                    "task_due_at INTEGER", "task_description TEXT"});
        break;
    case 16:
        addColumns(db, "conversations", {"task_source_message_id INTEGER"});
        break;
    case 17:
        _createCallTables(db);
        break;
    case 18:
        addColumns(db, "conversations", {"hidden INTEGER NOT NULL DEFAULT 0"});
        break;
    case 19:
        _createPrivateContactNoteTables(db);
        break;
    case 20:
        if (oldVersion >= 13) {
            addColumns(db, "media_entries", {"image_width INTEGER", "image_height INTEGER", "preview_path TEXT"});
        }
        break;
    case 21:
        if (oldVersion >= 2) {
            addColumns(db, "outbox_messages", {"content_type INTEGER NOT NULL DEFAULT 0", "media_ref TEXT"});
        }
        break;
    case 22:
        _createAvatarTables(db);
        break;
    case 23:
        addColumns(db, "messages",
                   {"forward_source_conversation_id INTEGER", "forward_source_conversation_type INTEGER",
                    "forward_source_conversation_title TEXT"});
        break;
    case 24:
        addColumns(db, "contacts", {"local_display_name TEXT"});
        break;
    case 25:
        addColumns(db, "conversations", {"avatar_ref TEXT", "avatar_path TEXT"});
        break;
    case 26:
        addColumns(db, "messages",
                   {"link_preview_url TEXT", "link_preview_title TEXT", "link_preview_description TEXT",
                    "link_preview_site_name TEXT", "link_preview_image_ref TEXT"});
        break;
    case 27:
        _createSkippedMessageKeysTable(db);
        break;
    case 28:
        if (oldVersion >= 3) {
            addColumns(db, "e2e_ratchet_sessions",
                       {"needs_sending_ratchet INTEGER NOT NULL DEFAULT 0", "local_ratchet_public_key BLOB",
                        "local_ratchet_private_key BLOB", "remote_ratchet_public_key BLOB"});
        }
        break;
    case 29:
        _createTranscriptTables(db);
        break;
    case 30:
        _createListOrderIndexes(db);
        break;
    case 31:
        if (oldVersion >= 27) {
            _nameSkippedKeysByChain(db);
        }
        break;
    case 32:
        _createReadCopiesTable(db);
        _createDeletedMessagesTable(db);
        break;
    case 33:
        addColumns(db, "conversations", {"read_through_seq INTEGER"});
        if (oldVersion >= 32) {
            // Kept copies from before carry no binding: each is still read once, for whatever
            // message brings its ciphertext, as it was when it was kept.
            addColumns(db, "e2e_read_copies", {"conversation_id INTEGER", "message_id INTEGER"});
            _createReadCopiesTable(db);
        }
        _createHistoryGapsTable(db);
        break;
    default:
        break;
    }
}

void DatabaseSchema::_createCoreTables(SqliteConnection &db)
{
    db.execute(R"(CREATE TABLE conversations (
        conversation_id INTEGER PRIMARY KEY,
        type INTEGER NOT NULL DEFAULT 0,
        peer_uin TEXT,
        title TEXT,
        avatar_ref TEXT,
        avatar_path TEXT,
        last_message_text TEXT,
        last_message_seq INTEGER,
        last_message_at INTEGER,
        unread_count INTEGER NOT NULL DEFAULT 0,
        channel_role INTEGER,
        group_role INTEGER,
        can_send_messages INTEGER NOT NULL DEFAULT 1,
        is_bot INTEGER NOT NULL DEFAULT 0,
        e2e_enabled INTEGER NOT NULL DEFAULT 0,
        e2e_safety_number TEXT,
        e2e_key_changed INTEGER NOT NULL DEFAULT 0,
        parent_conversation_id INTEGER,
        task_owner_uin TEXT,
        task_assignee_uin TEXT,
        task_status INTEGER,
        task_due_at INTEGER,
        task_description TEXT,
        task_source_message_id INTEGER,
        updated_at INTEGER NOT NULL DEFAULT 0,
        hidden INTEGER NOT NULL DEFAULT 0,
        read_through_seq INTEGER
    ))");
    db.execute(R"(CREATE TABLE messages (
        message_id INTEGER PRIMARY KEY,
        conversation_id INTEGER NOT NULL,
        seq INTEGER NOT NULL,
        sender_uin TEXT NOT NULL,
        content_type INTEGER NOT NULL DEFAULT 0,
        text_content TEXT,
        media_ref TEXT,
        reply_to INTEGER,
        forward_from_message_id INTEGER,
        forward_author_uin TEXT,
        forward_source_conversation_id INTEGER,
        forward_source_conversation_type INTEGER,
        forward_source_conversation_title TEXT,
        link_preview_url TEXT,
        link_preview_title TEXT,
        link_preview_description TEXT,
        link_preview_site_name TEXT,
        link_preview_image_ref TEXT,
        created_at INTEGER NOT NULL,
        edit_version INTEGER NOT NULL DEFAULT 0,
        edited_at INTEGER,
        delivered INTEGER NOT NULL DEFAULT 0,
        read_by_peer INTEGER NOT NULL DEFAULT 0,
        UNIQUE(conversation_id, seq)
    ))");
    db.execute("CREATE INDEX idx_messages_conv ON messages(conversation_id, seq DESC)");
    db.execute(R"(CREATE TABLE contacts (
        uin TEXT PRIMARY KEY,
        display_name TEXT NOT NULL,
        local_display_name TEXT,
        username TEXT,
        is_bot INTEGER NOT NULL DEFAULT 0,
        is_online INTEGER NOT NULL DEFAULT 0,
        last_seen_at INTEGER,
        added_at INTEGER NOT NULL
    ))");
    db.execute("CREATE TABLE sync_state (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
}

void DatabaseSchema::_createOutboxTables(SqliteConnection &db)
{
    db.execute(R"(CREATE TABLE IF NOT EXISTS outbox_messages (
        client_message_id TEXT PRIMARY KEY,
        conversation_id INTEGER NOT NULL,
        text_content TEXT NOT NULL,
        content_type INTEGER NOT NULL DEFAULT 0,
        media_ref TEXT,
        reply_to INTEGER,
        created_at INTEGER NOT NULL,
        retry_count INTEGER NOT NULL DEFAULT 0,
        last_attempt_at INTEGER,
        error_text TEXT
    ))");
}

void DatabaseSchema::_createE2eTables(SqliteConnection &db)
{
    db.execute(R"(CREATE TABLE IF NOT EXISTS e2e_identity (
        device_id TEXT PRIMARY KEY,
        identity_public_key BLOB NOT NULL,
        identity_private_key BLOB NOT NULL,
        identity_agreement_public_key BLOB NOT NULL,
        identity_agreement_private_key BLOB NOT NULL,
        signed_prekey_public BLOB NOT NULL,
        signed_prekey_private BLOB NOT NULL,
        signed_prekey_signature BLOB NOT NULL,
        signed_prekey_id INTEGER NOT NULL,
        next_one_time_prekey_id INTEGER NOT NULL DEFAULT 1,
        updated_at INTEGER NOT NULL
    ))");
    db.execute(R"(CREATE TABLE IF NOT EXISTS e2e_one_time_prekeys (
        prekey_id INTEGER PRIMARY KEY,
        public_key BLOB NOT NULL,
        private_key BLOB NOT NULL,
        uploaded INTEGER NOT NULL DEFAULT 0,
        consumed INTEGER NOT NULL DEFAULT 0,
        created_at INTEGER NOT NULL
    ))");
    db.execute(R"(CREATE TABLE IF NOT EXISTS e2e_ratchet_sessions (
        peer_device_id TEXT PRIMARY KEY,
        peer_identity_key BLOB NOT NULL,
        root_key BLOB NOT NULL,
        sending_chain_key BLOB,
        receiving_chain_key BLOB,
        sending_counter INTEGER NOT NULL DEFAULT 0,
        receiving_counter INTEGER NOT NULL DEFAULT 0,
        previous_counter INTEGER NOT NULL DEFAULT 0,
        needs_sending_ratchet INTEGER NOT NULL DEFAULT 0,
        pending_initial_message INTEGER NOT NULL DEFAULT 0,
        initiator_ephemeral_public_key BLOB,
        peer_signed_prekey_id INTEGER,
        peer_one_time_prekey_id INTEGER,
        local_ratchet_public_key BLOB,
        local_ratchet_private_key BLOB,
        remote_ratchet_public_key BLOB,
        peer_user_uin TEXT,
        created_at INTEGER NOT NULL,
        updated_at INTEGER NOT NULL
    ))");
    _createSkippedMessageKeysTable(db);
}

void DatabaseSchema::_createSkippedMessageKeysTable(SqliteConnection &db)
{
    db.execute(R"(CREATE TABLE IF NOT EXISTS e2e_skipped_message_keys (
        peer_device_id TEXT NOT NULL,
        ratchet_public_key BLOB NOT NULL DEFAULT x'',
        counter INTEGER NOT NULL,
        message_key BLOB NOT NULL,
        created_at INTEGER NOT NULL,
        PRIMARY KEY (peer_device_id, ratchet_public_key, counter)
    ))");
}

void DatabaseSchema::_nameSkippedKeysByChain(SqliteConnection &db)
{
    // A key kept before chains were told apart most likely belongs to the chain its device's
    // session still receives on; a session that does not ratchet names its chain with nothing.
    db.execute("ALTER TABLE e2e_skipped_message_keys RENAME TO e2e_skipped_message_keys_by_counter");
    _createSkippedMessageKeysTable(db);
    db.execute(R"(INSERT INTO e2e_skipped_message_keys
        (peer_device_id, ratchet_public_key, counter, message_key, created_at)
        SELECT k.peer_device_id,
               COALESCE((SELECT s.remote_ratchet_public_key FROM e2e_ratchet_sessions s
                         WHERE s.peer_device_id = k.peer_device_id), x''),
               k.counter, k.message_key, k.created_at
        FROM e2e_skipped_message_keys_by_counter k)");
    db.execute("DROP TABLE e2e_skipped_message_keys_by_counter");
}

void DatabaseSchema::_createReadCopiesTable(SqliteConnection &db)
{
    db.execute(R"(CREATE TABLE IF NOT EXISTS e2e_read_copies (
        peer_device_id TEXT NOT NULL,
        ciphertext_digest BLOB NOT NULL,
        plaintext BLOB NOT NULL,
        read_at INTEGER NOT NULL,
        conversation_id INTEGER,
        message_id INTEGER,
        PRIMARY KEY (peer_device_id, ciphertext_digest)
    ))");
    db.execute("CREATE INDEX IF NOT EXISTS idx_e2e_read_copies_conversation ON e2e_read_copies(conversation_id)");
}

void DatabaseSchema::_createHistoryGapsTable(SqliteConnection &db)
{
    // No reference to the conversation: a message may be stored before its conversation's row.
    db.execute(R"(CREATE TABLE IF NOT EXISTS history_gaps (
        conversation_id INTEGER NOT NULL,
        from_seq INTEGER NOT NULL,
        to_seq INTEGER NOT NULL,
        recorded_at INTEGER NOT NULL,
        PRIMARY KEY (conversation_id, from_seq)
    ))");
}

void DatabaseSchema::_createDeletedMessagesTable(SqliteConnection &db)
{
    // A copy of a deleted message may still come, from a history page asked for before the
    // deletion: it is not stored again.
    db.execute(R"(CREATE TABLE IF NOT EXISTS deleted_messages (
        message_id INTEGER PRIMARY KEY,
        conversation_id INTEGER NOT NULL,
        deleted_at INTEGER NOT NULL
    ))");
}

void DatabaseSchema::_createReactionTables(SqliteConnection &db)
{
    db.execute(R"(CREATE TABLE IF NOT EXISTS message_reactions (
        message_id INTEGER NOT NULL,
        conversation_id INTEGER NOT NULL,
        reactor_uin TEXT NOT NULL,
        emoji TEXT NOT NULL,
        created_at INTEGER NOT NULL,
        PRIMARY KEY (message_id, reactor_uin, emoji)
    ))");
    db.execute("CREATE INDEX IF NOT EXISTS idx_message_reactions_conv_msg "
               "ON message_reactions(conversation_id, message_id, created_at)");
}

void DatabaseSchema::_createMediaTables(SqliteConnection &db)
{
    db.execute(R"(CREATE TABLE IF NOT EXISTS media_entries (
        media_ref TEXT PRIMARY KEY,
        mime_type TEXT,
        file_size INTEGER,
        file_name TEXT,
        local_path TEXT,
        e2e_media_key BLOB,
        image_width INTEGER,
        image_height INTEGER,
        preview_path TEXT,
        updated_at INTEGER NOT NULL
    ))");
}

void DatabaseSchema::_createCallTables(SqliteConnection &db)
{
    db.execute(R"(CREATE TABLE IF NOT EXISTS call_history (
        call_id TEXT PRIMARY KEY,
        conversation_id INTEGER NOT NULL,
        peer_uin TEXT NOT NULL,
        peer_title TEXT,
        media_type INTEGER NOT NULL,
        is_outgoing INTEGER NOT NULL DEFAULT 0,
        state INTEGER NOT NULL,
        started_at INTEGER NOT NULL,
        updated_at INTEGER NOT NULL
    ))");
    db.execute("CREATE INDEX IF NOT EXISTS idx_call_history_updated_at ON call_history(updated_at DESC)");
}

void DatabaseSchema::_createPrivateContactNoteTables(SqliteConnection &db)
{
    db.execute(R"(CREATE TABLE private_contact_notes (
        subject_uin TEXT PRIMARY KEY,
        text TEXT NOT NULL,
        updated_at INTEGER NOT NULL
    ))");
}

void DatabaseSchema::_createAvatarTables(SqliteConnection &db)
{
    db.execute(R"(CREATE TABLE IF NOT EXISTS user_avatars (
        uin TEXT PRIMARY KEY,
        avatar_ref TEXT,
        avatar_path TEXT,
        updated_at INTEGER NOT NULL
    ))");
}

void DatabaseSchema::_createTranscriptTables(SqliteConnection &db)
{
    db.execute(R"(CREATE TABLE IF NOT EXISTS message_transcripts (
        message_id INTEGER PRIMARY KEY,
        conversation_id INTEGER NOT NULL,
        text TEXT,
        language TEXT,
        engine TEXT NOT NULL,
        status TEXT NOT NULL,
        error TEXT,
        updated_at INTEGER NOT NULL
    ))");
    db.execute("CREATE INDEX IF NOT EXISTS idx_message_transcripts_conversation "
               "ON message_transcripts(conversation_id, updated_at DESC)");
}

// Newest-first reads (the global message searches, the conversation list) walk these in order and
// stop at their limit instead of sorting every row. The message searches each keep one kind of
// message: text, file and voice searches walk their content type's range; the link search walks
// only the messages its filter keeps, so its filter must stay this very expression.
void DatabaseSchema::_createListOrderIndexes(SqliteConnection &db)
{
    db.execute("CREATE INDEX IF NOT EXISTS idx_messages_kind_created_at ON messages(content_type, created_at DESC)");
    db.execute("CREATE INDEX IF NOT EXISTS idx_messages_links_created_at ON messages(created_at DESC) "
               "WHERE link_preview_url IS NOT NULL OR text_content LIKE '%http://%' OR text_content LIKE '%https://%'");
    db.execute("CREATE INDEX IF NOT EXISTS idx_conversations_updated_at ON conversations(updated_at DESC)");
}
