#pragma once

#include "db/LocalDatabase.h"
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

private:
    QTemporaryDir _dir;
    LocalDatabase _database{0};
    MessageStore _store{_database};
};
