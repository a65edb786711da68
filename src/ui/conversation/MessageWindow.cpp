/*
 * Keeps the loaded part of a conversation as stored messages, waiting outbox rows and a cache of
 * messages remembered by id, and answers lookups across all three. A reload swaps both lists
 * through apply, while paging back goes through prependOlder, which enlarges the window so that
 * the next reload reads far enough to keep the older messages. The ids that missingReferences
 * reports stop being reported once remember has stored their messages, because it asks resolve
 * what is held.
 */
#include "ui/conversation/MessageWindow.h"

#include "ui/conversation/HistoryEquality.h"
#include "ui/conversation/OutboxMessageView.h"

QList<LocalMessage> MessageWindow::outboxViews() const
{
    QList<LocalMessage> views;
    views.reserve(_outbox.size());
    for (const auto &row : _outbox) {
        views.append(OutboxMessageView::of(row, _selfUin));
    }
    return views;
}

std::optional<qint64> MessageWindow::oldestSeq() const
{
    return _messages.isEmpty() ? std::nullopt : std::optional<qint64>(_messages.first().seq());
}

MessageWindow::Change MessageWindow::apply(QList<LocalMessage> messages, QList<OutboxMessage> outbox)
{
    // Both comparisons have to run before the moves below, which overwrite the lists they compare
    // against.
    const bool messagesDiffer = !HistoryEquality::sameMessages(_messages, messages);
    const bool outboxDiffers = !HistoryEquality::sameOutbox(_outbox, outbox);
    _messages = std::move(messages);
    _outbox = std::move(outbox);
    // A difference in the messages wins when both lists differ, so outboxOnly also tells the
    // caller that the messages compared equal.
    return messagesDiffer ? Change::messages : outboxDiffers ? Change::outboxOnly : Change::none;
}

int MessageWindow::prependOlder(const QList<LocalMessage> &page)
{
    QSet<qint64> held;
    for (const auto &message : _messages) {
        held.insert(message.seq());
    }
    QList<LocalMessage> added;
    for (const auto &message : page) {
        if (!held.contains(message.seq())) {
            added.append(message);
        }
    }
    if (!added.isEmpty()) {
        // Only the messages really added count: a window of 50 and a page of 50 with 10 seqs
        // already held give 40 new ones and a window of 90.
        _windowSize += added.size();
        // The page goes in front in its own order, so it has to be oldest first for oldestSeq to
        // stay right.
        _messages = added + _messages;
    }
    return added.size();
}

std::optional<LocalMessage> MessageWindow::resolve(qint64 messageId) const
{
    // The loaded window is searched before the remembered messages, so a copy from the latest read
    // wins over one remembered earlier.
    for (const auto &message : _messages) {
        if (message.messageId() == messageId) {
            return message;
        }
    }
    for (const auto &row : _outbox) {
        // The id is a hash and cannot be turned back into a client message id, so each row is
        // hashed again and compared.
        if (OutboxMessageView::idFor(row.clientMessageId()) == messageId) {
            return OutboxMessageView::of(row, _selfUin);
        }
    }
    if (const auto found = _resolved.constFind(messageId); found != _resolved.cend()) {
        return *found;
    }
    return std::nullopt;
}

QList<qint64> MessageWindow::missingReferences(const QList<qint64> &pinnedIds) const
{
    QList<qint64> wanted;
    for (const auto &message : _messages) {
        if (message.replyTo()) {
            wanted.append(*message.replyTo());
        }
    }
    for (const auto &row : _outbox) {
        if (row.replyTo()) {
            wanted.append(*row.replyTo());
        }
    }
    wanted += pinnedIds;
    QList<qint64> missing;
    for (const qint64 id : wanted) {
        // An id referred to several times is listed once, at its first place: replies of messages,
        // then replies of outbox rows, then pins.
        if (!missing.contains(id) && !resolve(id)) {
            missing.append(id);
        }
    }
    return missing;
}

std::optional<OutboxMessage> MessageWindow::outboxRowFor(qint64 messageId) const
{
    for (const auto &row : _outbox) {
        if (OutboxMessageView::idFor(row.clientMessageId()) == messageId) {
            return row;
        }
    }
    return std::nullopt;
}

QSet<qint64> MessageWindow::keepLoaded(const QSet<qint64> &ids) const
{
    QSet<qint64> kept;
    // Only the stored messages are searched, so ids of outbox views and of messages merely
    // remembered by id drop out.
    for (const auto &message : _messages) {
        if (ids.contains(message.messageId())) {
            kept.insert(message.messageId());
        }
    }
    return kept;
}
