#pragma once

#include "db/LocalCallHistoryEntry.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>

#include <optional>

class LocalDatabase;

// The call history: one row per call, moved to the top by every change of its state.
class CallHistoryStore
{
public:
    explicit CallHistoryStore(LocalDatabase &database) : _database(database) {}

    // Records the call's current state at `at`; its first record fixes its start time.
    QCoro::Task<> upsertCallHistoryEntry(QString callId, qint64 conversationId, bool isOutgoing, int mediaType,
                                         std::optional<QString> peerTitle, QString peerUin, int state, QDateTime at);
    // At most `limit` entries, the most recently changed first.
    QCoro::Task<QList<LocalCallHistoryEntry>> getCallHistory(int limit);
    QCoro::Task<> deleteCallHistoryEntry(QString callId);

private:
    LocalDatabase &_database;
};
