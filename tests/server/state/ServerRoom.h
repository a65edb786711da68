#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace devserver {

// A live group voice room of a group or channel and the accounts in it.
struct ServerRoom
{
    QString roomId;
    qint64 conversationId = 0;
    QString title;
    qint64 starterUin = 0;
    QDateTime startedAt;
    QList<qint64> participants; // in the order they joined
};

} // namespace devserver
