/*
 * Checks that upgrading an old database file ends in the same schema as creating a new one, that
 * rows survive the upgrade, and that a failed upgrade changes nothing. The upgrade tests build an
 * old file with LegacySchemaBuilder, mostly add rows through RawSqlite, let LocalDatabase open the
 * file, then read the result back over a raw connection. Schema turns SQLite's catalogue into
 * sorted maps of text, so two files compare with plain equality. Each test works in its own
 * temporary directory, so their order does not matter.
 */
#include "db/DatabaseSchema.h"
#include "db/LocalDatabase.h"
#include "support/LegacySchemaBuilder.h"
#include "support/RawSqlite.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Tables, columns and indexes of a file, columns keyed by name (an upgrade appends them at the end).
struct Schema
{
    // Table name to column name to a text such as "BLOB notnull=0 default=none pk=0". Two columns
    // are equal when these texts are, and their position in the table is left out of the
    // comparison.
    QMap<QString, QMap<QString, QString>> columns;
    // Keyed "table.index", for example "messages.idx_messages_conv", so an index that moved to
    // another table shows up as a difference.
    QMap<QString, QString> indexes;

    // Reads through its own raw connection and returns plain values, so the result outlives both
    // the connection and the file.
    static Schema read(const QString &path)
    {
        RawSqlite db(path);
        Schema schema;
        // Names starting with sqlite_ belong to SQLite itself and are not part of the schema under
        // test.
        const auto tables = db.rows(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
        for (const auto &table : tables) {
            const QString name = table[0].toString();
            for (const auto &column : db.rows(QStringLiteral("PRAGMA table_info(%1)").arg(name))) {
                // cid, name, type, notnull, dflt_value, pk
                schema.columns[name][column[1].toString()] = QStringLiteral("%1 notnull=%2 default=%3 pk=%4")
                                                                 .arg(column[2].toString(), column[3].toString(),
                                                                      column[4].isNull() ? QStringLiteral("none") : column[4].toString(),
                                                                      column[5].toString());
            }
            // The list also holds the indexes SQLite makes for PRIMARY KEY and UNIQUE constraints,
            // with origin pk or u instead of c, so a lost constraint is noticed as well as a lost
            // CREATE INDEX.
            for (const auto &index : db.rows(QStringLiteral("PRAGMA index_list(%1)").arg(name))) {
                // seq, name, unique, origin, partial
                QStringList keys;
                // index_xinfo is used because index_info does not report the sort direction. It
                // also returns the columns stored only to find the row, such as the rowid; those
                // have key 0 and are skipped below.
                for (const auto &key : db.rows(QStringLiteral("PRAGMA index_xinfo('%1')").arg(index[1].toString()))) {
                    // seqno, cid, name, desc, coll, key
                    if (key[5].toInt() == 1) {
                        // An index on (conversation_id, seq DESC) gives the keys "conversation_id"
                        // and "seq DESC". Their order is kept, since it decides which queries the
                        // index can serve.
                        keys << key[2].toString() + (key[3].toInt() == 1 ? QStringLiteral(" DESC") : QString());
                    }
                }
                schema.indexes[name + QLatin1Char('.') + index[1].toString()] =
                    QStringLiteral("unique=%1 origin=%2 (%3)").arg(index[2].toString(), index[3].toString(), keys.join(QStringLiteral(", ")));
            }
        }
        return schema;
    }
};

// Opens the profile's database, upgrading or creating its file, and closes it again.
void openAndClose(const QString &profileDir)
{
    // The close is waited for, so callers can read the file over a raw connection afterwards
    // without sharing it with this one.
    LocalDatabase database(0);
    TestAsync::run(database.open(QStringLiteral("key"), profileDir));
    TestAsync::run(database.close());
}

// The reference for the upgrade tests. Its directory is removed on return, which is fine because
// the Schema holds copies.
Schema freshSchema()
{
    QTemporaryDir dir;
    openAndClose(dir.path());
    return Schema::read(LocalDatabase::databasePath(dir.path()));
}

} // namespace

class TestSchema : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshFileHasEveryTableAndIndex()
    {
        const Schema schema = freshSchema();
        // keys() comes back sorted, so a new table has to be entered at its alphabetical place or
        // the comparison fails.
        const QStringList tables{"call_history",          "contacts",        "conversations",
                                 "deleted_messages",      "e2e_identity",    "e2e_one_time_prekeys",
                                 "e2e_ratchet_sessions",  "e2e_read_copies", "e2e_skipped_message_keys",
                                 "history_gaps",          "media_entries",   "message_reactions",
                                 "message_transcripts",   "messages",        "outbox_messages",
                                 "private_contact_notes", "sync_state",      "user_avatars"};
        QCOMPARE(schema.columns.keys(), tables);
        // The counts fail when a column is added or dropped, even if a fresh file and an upgraded
        // one still agree with each other.
        QCOMPARE(schema.columns["conversations"].size(), 27);
        QCOMPARE(schema.columns["messages"].size(), 23);
        QCOMPARE(schema.columns["e2e_ratchet_sessions"].size(), 19);
        // The map is const, so looking up a missing index yields an empty string and the
        // comparison fails instead of an entry being inserted.
        QCOMPARE(schema.indexes["messages.idx_messages_conv"], QStringLiteral("unique=0 origin=c (conversation_id, seq DESC)"));
        QCOMPARE(schema.indexes["message_reactions.idx_message_reactions_conv_msg"],
                 QStringLiteral("unique=0 origin=c (conversation_id, message_id, created_at)"));
        QCOMPARE(schema.indexes["call_history.idx_call_history_updated_at"],
                 QStringLiteral("unique=0 origin=c (updated_at DESC)"));
        QCOMPARE(schema.indexes["message_transcripts.idx_message_transcripts_conversation"],
                 QStringLiteral("unique=0 origin=c (conversation_id, updated_at DESC)"));
        QCOMPARE(schema.indexes["messages.idx_messages_kind_created_at"],
                 QStringLiteral("unique=0 origin=c (content_type, created_at DESC)"));
        QCOMPARE(schema.indexes["messages.idx_messages_links_created_at"], QStringLiteral("unique=0 origin=c (created_at DESC)"));
        QCOMPARE(schema.indexes["conversations.idx_conversations_updated_at"],
                 QStringLiteral("unique=0 origin=c (updated_at DESC)"));
    }

    // Makes one row per old version, both ends included, so each starting point runs through the
    // upgrade separately and a failure names it, as in "from 3".
    void upgradeEndsLikeAFreshFile_data()
    {
        QTest::addColumn<int>("version");
        for (int version = LegacySchemaBuilder::oldestVersion; version <= LegacySchemaBuilder::newestOldVersion; ++version) {
            QTest::addRow("from %d", version) << version;
        }
    }

    // Puts one conversation and one message into an old file, upgrades it, and compares both the
    // schema and the rows with what a fresh file would hold.
    void upgradeEndsLikeAFreshFile()
    {
        QFETCH(int, version);
        QTemporaryDir dir;
        const QString path = LocalDatabase::databasePath(dir.path());
        LegacySchemaBuilder::create(path, version);
        {
            RawSqlite db(path);
            // This runs for each old version, so it may name only columns that the oldest one
            // already has. The columns checked at the end are left for the upgrade to fill.
            db.exec(QStringLiteral("INSERT INTO conversations (conversation_id, type, peer_uin, title, updated_at) "
                                   "VALUES (7, 0, '42', 'Alice', 1000)"));
            db.exec(QStringLiteral("INSERT INTO messages (message_id, conversation_id, seq, sender_uin, text_content, "
                                   "created_at) VALUES (70, 7, 1, '42', 'hello', 1000)"));
        }

        openAndClose(dir.path());

        // Not const, because the one permitted difference is evened out below before the
        // comparison.
        Schema upgraded = Schema::read(path);
        Schema fresh = freshSchema();
        if (version == 3 || version == 4) {
            // Columns added to an existing identity table cannot be NOT NULL without a default.
            for (const char *column : {"identity_agreement_public_key", "identity_agreement_private_key"}) {
                // The weaker declaration is checked exactly first and only then replaced by the
                // fresh one, so the general comparison can stay strict about the rest of the
                // table.
                QCOMPARE(upgraded.columns["e2e_identity"][column], QStringLiteral("BLOB notnull=0 default=none pk=0"));
                upgraded.columns["e2e_identity"][column] = fresh.columns["e2e_identity"][column];
            }
        }
        // The loop below visits only the tables of the fresh file, so a table left over from an
        // old version would go unnoticed without comparing the names first.
        QCOMPARE(upgraded.columns.keys(), fresh.columns.keys());
        for (const QString &table : fresh.columns.keys()) {
            QCOMPARE(upgraded.columns[table], fresh.columns[table]);
        }
        QCOMPARE(upgraded.indexes, fresh.indexes);

        RawSqlite db(path);
        QCOMPARE(db.value(QStringLiteral("PRAGMA user_version")).toInt(), DatabaseSchema::currentVersion);
        // The title must survive, and the columns the insert did not name must hold their
        // defaults: sending allowed (1), not hidden (0), nothing unread (0).
        const auto row = db.rows(QStringLiteral("SELECT title, can_send_messages, hidden, unread_count FROM conversations "
                                                "WHERE conversation_id = 7"));
        QCOMPARE(row.size(), 1);
        QCOMPARE(row[0], (QVariantList{QStringLiteral("Alice"), qint64(1), qint64(0), qint64(0)}));
        QCOMPARE(db.value(QStringLiteral("SELECT edit_version FROM messages WHERE message_id = 70")).toInt(), 0);
    }

    // In version 30 a skipped key is stored with just a device and a counter. The upgrade has to
    // add the ratchet key it belongs to, taken from the remote key of that device's session, and
    // must keep rows for which there is none.
    void skippedKeysKeptByCounterJoinTheChainTheirSessionReceivesOn()
    {
        QTemporaryDir dir;
        const QString path = LocalDatabase::databasePath(dir.path());
        LegacySchemaBuilder::create(path, 30);
        {
            RawSqlite db(path);
            // Two sessions share counter 3: one with the remote key 0a0b, one with NULL. The
            // device 'gone' below has a skipped key but no session at all.
            db.exec(QStringLiteral(
                "INSERT INTO e2e_ratchet_sessions (peer_device_id, peer_identity_key, root_key, "
                "remote_ratchet_public_key, created_at, updated_at) VALUES ('ratcheting', x'01', x'02', x'0a0b', 1, 1), "
                "('legacy', x'01', x'02', NULL, 1, 1)"));
            db.exec(QStringLiteral("INSERT INTO e2e_skipped_message_keys (peer_device_id, counter, message_key, created_at) "
                                   "VALUES ('ratcheting', 3, x'33', 5), ('legacy', 3, x'44', 6), ('gone', 1, x'55', 7)"));
        }
        openAndClose(dir.path());

        RawSqlite db(path);
        // Ordering by device gives gone, legacy, ratcheting. hex() returns an empty string for
        // NULL as well as for an empty blob, so the first two rows show only that no key was
        // filled in; the third must show 0A0B.
        const auto rows = db.rows(QStringLiteral("SELECT peer_device_id, hex(ratchet_public_key), counter, "
                                                 "hex(message_key), created_at FROM e2e_skipped_message_keys "
                                                 "ORDER BY peer_device_id"));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0], (QVariantList{QStringLiteral("gone"), QString(), qint64(1), QStringLiteral("55"), qint64(7)}));
        QCOMPARE(rows[1], (QVariantList{QStringLiteral("legacy"), QString(), qint64(3), QStringLiteral("44"), qint64(6)}));
        QCOMPARE(rows[2],
                 (QVariantList{QStringLiteral("ratcheting"), QStringLiteral("0A0B"), qint64(3), QStringLiteral("33"), qint64(5)}));
    }

    // A version 2 file must not end with the nullable identity columns that the upgrade from
    // versions 3 and 4 leaves.
    void version2FileGetsWholeEndToEndTables()
    {
        QTemporaryDir dir;
        const QString path = LocalDatabase::databasePath(dir.path());
        LegacySchemaBuilder::create(path, 2);
        openAndClose(dir.path());
        // Created whole at step 3, so the identity keys keep NOT NULL and step 5 added nothing twice.
        QCOMPARE(Schema::read(path).columns["e2e_identity"]["identity_agreement_public_key"],
                 QStringLiteral("BLOB notnull=1 default=none pk=0"));
    }

    // Makes one step fail and checks that the earlier state is still there whole: version number,
    // columns and indexes.
    void failedUpgradeLeavesTheFileAsItWas()
    {
        QTemporaryDir dir;
        const QString path = LocalDatabase::databasePath(dir.path());
        LegacySchemaBuilder::create(path, 24);
        {
            // Step 25 adds this column; finding it already there makes the upgrade fail half-way.
            RawSqlite db(path);
            db.exec(QStringLiteral("ALTER TABLE conversations ADD COLUMN avatar_path TEXT"));
        }
        // Read after the extra column went in, so avatar_path belongs to the state that has to be
        // kept.
        const Schema before = Schema::read(path);
        LocalDatabase database(0);
        QVERIFY_THROWS_EXCEPTION(std::exception, TestAsync::run(database.open(QStringLiteral("key"), dir.path())));
        QVERIFY(!database.isOpen());
        // The path stays recorded although the open failed and the database does not count as
        // open.
        QCOMPARE(database.recordedPath(), std::optional<QString>(path));
        RawSqlite db(path);
        // Still 24: a raised number would make a later open skip steps whose changes were undone.
        QCOMPARE(db.value(QStringLiteral("PRAGMA user_version")).toInt(), 24);
        const Schema after = Schema::read(path);
        QCOMPARE(after.columns, before.columns);
        QCOMPARE(after.indexes, before.indexes);
    }
};

TALVO_TEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
