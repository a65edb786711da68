#pragma once

#include "db/LocalMessage.h"
#include "db/OutboxMessage.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The part of a conversation the page holds: the newest stored messages (oldest first), the
// outbox rows still waiting, and the messages read by id because something refers to them. A
// reload reads at least `readCount()` newest messages; every older page that adds messages makes
// the window that much larger for good. Plain data on the interface thread.
class MessageWindow
{
public:
    static constexpr int pageSize = 50;

    enum class Change : quint8 { none, outboxOnly, messages };

    explicit MessageWindow(QString selfUin) : _selfUin(std::move(selfUin)) {}

    const QList<LocalMessage> &messages() const { return _messages; }
    const QList<OutboxMessage> &outbox() const { return _outbox; }
    // The outbox rows as messages, oldest first.
    QList<LocalMessage> outboxViews() const;
    int windowSize() const { return _windowSize; }
    int readCount() const { return std::max<int>(_windowSize, _messages.size()); }
    bool isEmpty() const { return _messages.isEmpty() && _outbox.isEmpty(); }
    std::optional<qint64> oldestSeq() const;

    // Takes a fresh read; the held lists are always the newest objects, the answer says whether
    // the page has to redraw.
    Change apply(QList<LocalMessage> messages, QList<OutboxMessage> outbox);
    // Places the page's messages whose seqs are not held yet before the window and grows the
    // window by their number, which it answers.
    int prependOlder(const QList<LocalMessage> &page);

    // The message with that id among the window, the outbox views and the messages read by id.
    std::optional<LocalMessage> resolve(qint64 messageId) const;
    void remember(const LocalMessage &message) { _resolved.insert(message.messageId(), message); }
    // Ids referred to (replies of the window and outbox, and the given pins) that are not held.
    QList<qint64> missingReferences(const QList<qint64> &pinnedIds) const;
    // The outbox row whose view carries that id.
    std::optional<OutboxMessage> outboxRowFor(qint64 messageId) const;
    // The selected ids that are still loaded messages.
    QSet<qint64> keepLoaded(const QSet<qint64> &ids) const;

private:
    QString _selfUin;
    QList<LocalMessage> _messages;
    QList<OutboxMessage> _outbox;
    QHash<qint64, LocalMessage> _resolved;
    int _windowSize = pageSize;
};
