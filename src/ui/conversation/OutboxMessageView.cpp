/*
 * Builds the history's view of a waiting outbox row, deriving its id from the client message id
 * alone so that repeated builds agree and a row can be found again by hashing.
 */
#include "ui/conversation/OutboxMessageView.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace OutboxMessageView {

qint64 idFor(const QString &clientMessageId)
{
    const QByteArray digest = QCryptographicHash::hash(clientMessageId.toUtf8(), QCryptographicHash::Sha256);
    // With the sign bit cleared the value fits a qint64, so neither the cast nor the negation can
    // overflow.
    const quint64 hash = qFromBigEndian<quint64>(digest.constData()) & 0x7FFF'FFFF'FFFF'FFFFULL;
    return -static_cast<qint64>(hash);
}

LocalMessage of(const OutboxMessage &row, const QString &selfUin)
{
    // Views share one seq, so seq cannot tell two of them apart.
    return LocalMessage({.messageId = idFor(row.clientMessageId()),
                         .conversationId = row.conversationId(),
                         .seq = seq,
                         .senderUin = selfUin,
                         .contentType = row.contentType(),
                         .textContent = row.textContent(),
                         .mediaRef = row.mediaRef(),
                         .replyTo = row.replyTo(),
                         .createdAtMs = row.createdAtMs()});
}

} // namespace OutboxMessageView
