#pragma once

#include "chat/ChatContext.h"
#include "chat/ConnectionSupervisor.h"
#include "chat/EncryptedFanout.h"
#include "chat/OutboxFlush.h"
#include "chat/OutboxMediaDelivery.h"
#include "chat/RequestQueue.h"
#include "db/OutboxMessage.h"
#include "platform/KeyedAsyncMutex.h"
#include "platform/TimerHandle.h"
#include "protocol/LinkPreviewSnapshot.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>

#include <chrono>
#include <exception>

#include <memory>
#include <optional>

// The result of sending a text: it was queued; delivery runs in the background.
struct SendMessageDisposition
{
    bool sentImmediately = false;
};

// Every outgoing message waits as an outbox row until the server has it. A text is queued and its
// delivery runs in the background: in a conversation whose text is encrypted (a private one with a
// person, or saved messages) as an EncryptedFanout, otherwise as one plain request, each within one
// request of the queue and under the row's client message id. The server's reply is stored as the
// user's message and the row goes.
//
// An attempt that fails because the connection broke keeps the row with the error's text and
// schedules a reconnect. One that ends the session, and a media row whose staged file is gone,
// remove the row. Any other failure keeps the row with its error text, so the typed text (or the
// staged file) survives for Retry or Cancel; such a row is skipped by flushes for the rest of the
// service's life (a restart or retryOutboxMessage tries it again).
// Flushes deliver the pending rows oldest first, one at a time, and only one flush runs at a time
// (one asked for meanwhile makes it go round again). A row left waiting by a failure beside an open
// connection (a media upload, say), which no reconnect follows, is tried again by a flush armed
// after a delay that grows while nothing gets through (retryFlushDelays). So that the others read a conversation in the
// order it was written, the attempts of one conversation take turns, a row left waiting for the
// reconnect holds the later rows of its conversation, and a new message goes behind an older row
// of its conversation that still waits, or whose attempt under way leaves it waiting.
// Only the profile's delivering process (see DeliveryDuty) attempts a row; elsewhere rows wait.
class Outbox : public OutboxFlush, public std::enable_shared_from_this<Outbox>
{
public:
    struct Parts
    {
        std::shared_ptr<RequestQueue> queue;
        std::shared_ptr<ConnectionSupervisor> supervisor;
        std::shared_ptr<EncryptedFanout> fanout;
        std::shared_ptr<OutboxMediaDelivery> media;
    };

    Outbox(std::shared_ptr<ChatContext> context, Parts parts);

    // Queues the text as typed; fails only when the row cannot be stored.
    QCoro::Task<SendMessageDisposition> sendMessage(qint64 conversationId, QString text,
                                                    std::optional<qint64> replyTo = std::nullopt);
    // The conversation's rows, oldest first.
    QCoro::Task<QList<OutboxMessage>> getPendingOutboxMessages(qint64 conversationId);
    // One attempt now, as deliverNow makes it (a row that failed for good included); an unknown id
    // does nothing. A broken connection completes normally (the row waits for the reconnect); any
    // other failure is thrown after the row was kept or removed.
    QCoro::Task<> retryOutboxMessage(QString clientMessageId);
    // Removes the row and its staged media; an unknown id does nothing. A delivery under way is not
    // stopped.
    QCoro::Task<> cancelOutboxMessage(QString clientMessageId);
    QCoro::Task<> flushOutbox() override;
    // One attempt of a row just queued, as one in flight: a flush meanwhile leaves it alone. Fails
    // as retryOutboxMessage does. Behind an older row of its conversation that waits, the row goes
    // through a flush instead, after that one; it then waits with it for the reconnect.
    QCoro::Task<> deliverNow(OutboxMessage row);

    // The device id, the time in microseconds and a mixing number, joined by ":"; a service never
    // makes the same one twice.
    QString newClientMessageId();

    static constexpr std::chrono::seconds retryFlushDelays[] = {std::chrono::seconds(2), std::chrono::seconds(5),
                                                                std::chrono::seconds(10), std::chrono::seconds(30)};
    // Deletes a media row's staged file, its folder in the outbox of the media cache, and its
    // media entry.
    QCoro::Task<> purgePendingOutboxPayload(OutboxMessage row);
    // Whether the row failed for good in this service's life: flushes skip it, and only Retry (or
    // a restart) tries it again. A row waiting for the reconnect has not.
    bool hasFailedForGood(const QString &clientMessageId) const { return _failed.contains(clientMessageId); }

private:
    // One attempt, unless the row is under way already (true) or an older row of its conversation
    // still waits once the attempts before it in the conversation ended (false: not attempted).
    QCoro::Task<bool> _runManagedDelivery(OutboxMessage row);
    QCoro::Task<> _flushOnce();
    // Whether a row of the row's conversation queued before it waits (neither under way nor failed
    // for good).
    QCoro::Task<bool> _olderRowWaits(OutboxMessage row);
    static QCoro::Task<> _deliverInBackground(std::shared_ptr<Outbox> self, OutboxMessage row);
    // One attempt, counted and announced; a failure is settled (see _settleFailure).
    QCoro::Task<> _attempt(OutboxMessage row);
    QCoro::Task<> _deliver(OutboxMessage row);
    // After a failed attempt: keeps or removes the row; gives back only a broken connection.
    QCoro::Task<> _settleFailure(OutboxMessage row, int attempts, std::exception_ptr failure);
    // The row and its staged media go; the conversation is announced.
    QCoro::Task<> _removeDelivered(OutboxMessage row);
    QCoro::Task<std::optional<OutboxMessage>> _findRow(QString clientMessageId);
    void _armRetryFlush();
    static QCoro::Task<> _flushLogged(std::shared_ptr<Outbox> self);

    std::shared_ptr<ChatContext> _context;
    Parts _parts;
    QSet<QString> _delivering;
    // One attempt at a time per conversation, by conversation id.
    KeyedAsyncMutex _conversationTurns;
    // Rows that failed for good, with what they failed of.
    QHash<QString, std::exception_ptr> _failed;
    bool _flushing = false;
    bool _flushAgain = false;
    std::unique_ptr<TimerHandle> _retryFlush;
    int _retriesWithoutDelivery = 0;
    qint64 _lastIdMicros = 0;
};
