#pragma once

#include "db/LocalDatabase.h"
#include "db/LocalHistoryPage.h"
#include "db/MessageStore.h"

#include <QTemporaryDir>

#include <memory>

// A message store over a fresh database in a temporary profile directory, open for the
// object's life.
class TestStore
{
public:
    TestStore();
    ~TestStore();
    TestStore(const TestStore &) = delete;
    TestStore &operator=(const TestStore &) = delete;

    MessageStore &store() { return _store; }
    LocalDatabase &database() { return _database; }
    QString databasePath() const { return LocalDatabase::databasePath(_dir.path()); }
    QString dataRoot() const { return _dir.path(); }

    // A message with the fields that matter in most tests; the rest empty.
    static LocalMessage message(qint64 messageId, qint64 conversationId, qint64 seq, const QString &text,
                                int contentType = 0, qint64 createdAtMs = 1'700'000'000'000, const QString &sender = QStringLiteral("100"));
    // The page the server gives of one conversation's history holding just `messages` (in any
    // order), as the chat service makes it for the store: it speaks for every seq from its oldest
    // message to its newest, and more history may lie below it. Throws std::invalid_argument for
    // no messages or messages of several conversations.
    static LocalHistoryPage historyPage(QList<LocalStoredMessageInsert> messages);

private:
    QTemporaryDir _dir;
    LocalDatabase _database{0};
    MessageStore _store{_database};
};
