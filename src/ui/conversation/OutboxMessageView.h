#pragma once

#include "db/LocalMessage.h"
#include "db/OutboxMessage.h"

#include <QString>

// How a row still waiting in the outbox appears in the history: a message built on the fly, never
// stored. Its id is negative, so it can never meet a stored message's id, and stays the same while
// the client message id does; every such view sorts after all stored seqs.
namespace OutboxMessageView {

inline constexpr qint64 seq = qint64(1) << 30;

// Minus a 63-bit hash of the client message id (the first 8 bytes of its SHA-256, sign bit
// cleared); never positive.
qint64 idFor(const QString &clientMessageId);

LocalMessage of(const OutboxMessage &row, const QString &selfUin);

} // namespace OutboxMessageView
