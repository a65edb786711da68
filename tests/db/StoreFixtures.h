#pragma once

#include "db/LocalMessage.h"

#include <QDateTime>
#include <QList>
#include <QString>

// What the message store's tests share: the own account, a base time for the rows they store and
// the sequence numbers of the rows they read back.
namespace StoreFixtures {

inline const QString me = QStringLiteral("100");
constexpr qint64 base = 1'700'000'000'000;

inline QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

inline QList<qint64> seqs(const QList<LocalMessage> &messages)
{
    QList<qint64> result;
    for (const auto &message : messages) {
        result.append(message.seq());
    }
    return result;
}

} // namespace StoreFixtures
