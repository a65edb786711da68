#pragma once

#include <QSet>
#include <QString>

class SqliteConnection;

// The tables of the profile database: creation at the current version and the upgrade from
// every older one. Both run inside the open's exclusive transaction.
class DatabaseSchema
{
public:
    static constexpr int currentVersion = 33;

    static void onCreate(SqliteConnection &db, int version);
    static void onUpgrade(SqliteConnection &db, int oldVersion, int newVersion);

    // The column names of tables that are also written from row maps.
    static const QSet<QString> &conversationColumns();
    static const QSet<QString> &contactColumns();

private:
    static void _createCoreTables(SqliteConnection &db);
    static void _createOutboxTables(SqliteConnection &db);
    static void _createE2eTables(SqliteConnection &db);
    static void _createSkippedMessageKeysTable(SqliteConnection &db);
    static void _nameSkippedKeysByChain(SqliteConnection &db);
    static void _createReadCopiesTable(SqliteConnection &db);
    static void _createDeletedMessagesTable(SqliteConnection &db);
    static void _createReactionTables(SqliteConnection &db);
    static void _createMediaTables(SqliteConnection &db);
    static void _createCallTables(SqliteConnection &db);
    static void _createPrivateContactNoteTables(SqliteConnection &db);
    static void _createAvatarTables(SqliteConnection &db);
    static void _createTranscriptTables(SqliteConnection &db);
    static void _createListOrderIndexes(SqliteConnection &db);
    static void _createHistoryGapsTable(SqliteConnection &db);
    static void _upgradeStep(SqliteConnection &db, int step, int oldVersion);
};
