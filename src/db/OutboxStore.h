#pragma once

#include "db/OutboxMessage.h"

#include <QCoroTask>
#include <QList>

#include <optional>

class LocalDatabase;

// The outbox_messages table: messages the user sent that the server has not accepted yet.
class OutboxStore
{
public:
    explicit OutboxStore(LocalDatabase &database) : _database(database) {}

    // Writes the row, replacing one with the same client message id.
    QCoro::Task<> enqueueOutboxMessage(OutboxMessage message);
    // Every pending row of every conversation, oldest first.
    QCoro::Task<QList<OutboxMessage>> getPendingOutboxMessages();
    // Records a delivery attempt now; the caller counts the retries.
    QCoro::Task<> markOutboxAttempt(QString clientMessageId, int retryCount, std::optional<QString> errorText);
    QCoro::Task<> removeOutboxMessage(QString clientMessageId);

private:
    LocalDatabase &_database;
};
