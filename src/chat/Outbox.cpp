/*
 * Holds outgoing messages as stored rows until they are delivered or dropped, and sends those of
 * one conversation one at a time. sendMessage stores a row and returns; deliverNow then attempts
 * that row directly or, when an older one waits, flushes the pending rows. Both ways meet in
 * _runManagedDelivery, which takes the conversation's turn. The rows live in the store, while
 * _delivering (rows under way) and _failed (rows waiting for the person to retry) live in memory.
 * The service may be disposed during an await, so the context is checked again before work goes
 * on.
 */
#include "chat/Outbox.h"

#include "chat/ConnectionFailures.h"
#include "chat/ConversationSecurity.h"
#include "chat/EncryptedPmLinkPreview.h"
#include "chat/SentMessage.h"
#include "media/MediaCache.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "protocol/MessagingRequests.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using ClientPtr = RequestQueue::ClientPtr;

constexpr int textContent = 0;

// FNV-1a over the UTF-8 text: the same number in every run, never negative.
qint64 stableHash(const QString &text)
{
    quint32 hash = 2166136261u;
    for (const char byte : text.toUtf8()) {
        // Unsigned arithmetic wraps on overflow, and a 32-bit result widened to 64 bits leaves the
        // sign bit clear.
        hash = (hash ^ quint8(byte)) * 16777619u;
    }
    return qint64(hash);
}

// Runs inside an action of the request queue, with the client the queue hands over for that run.
// The row's own clientMessageId goes along, so a repeated attempt carries the same id as the
// first.
QCoro::Task<SendMessageResult> sendText(std::shared_ptr<EncryptedFanout> fanout,
                                        std::optional<LocalConversation> conversation, OutboxMessage row,
                                        std::optional<LinkPreviewSnapshot> preview, ClientPtr client)
{
    if (conversation && ConversationSecurity::encryptsText(*conversation)) {
        if (std::optional<SendMessageResult> first = co_await fanout->send(client, *conversation, row, preview)) {
            co_return *first;
        }
    }
    SendMessageOptions options;
    options.contentType = textContent;
    options.text = row.textContent();
    options.replyTo = row.replyTo();
    options.clientMessageId = row.clientMessageId();
    co_return co_await MessagingRequests::sendMessage(*client, row.conversationId(), options);
}

// Whether the path exists below `root` (links resolved).
bool isInside(const QString &path, const QString &root)
{
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // The canonical path of something that does not exist is empty, so a missing file is never
    // inside. The added slash keeps a sibling out: "/c/outbox2/a" does not start with
    // "/c/outbox/", and neither does the root itself.
    return !canonicalPath.isEmpty() && !canonicalRoot.isEmpty()
        && canonicalPath.startsWith(canonicalRoot + QLatin1Char('/'));
}

// A media row whose staged file is gone can never be delivered.
bool isMissingPayload(const std::exception_ptr &failure)
{
    try {
        // Rethrowing is how the type behind an exception_ptr is found out; the pointer must not be
        // null.
        std::rethrow_exception(failure);
    } catch (const MissingOutboxPayload &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

Outbox::Outbox(std::shared_ptr<ChatContext> context, Parts parts)
    : _context(std::move(context)), _parts(std::move(parts))
{}

// The id is device, microseconds and a mixed number, joined by colons. With the clock at 5 ms and
// a lower last id, the first call takes 5000 and a second in the same millisecond takes 5001. A
// clock set back goes on counting from the last id too.
QString Outbox::newClientMessageId()
{
    // Two sends within one clock tick still get two ids: the time never repeats within a service.
    const qint64 micros = std::max(Clock::instance().nowMs() * 1000, _lastIdMicros + 1);
    _lastIdMicros = micros;
    const qint64 mixed = micros ^ stableHash(_context->session().uin) ^ qint64(_parts.supervisor->reconnectFailureCount());
    return _context->session().deviceId + QLatin1Char(':') + QString::number(micros) + QLatin1Char(':')
        + QString::number(mixed);
}

QCoro::Task<SendMessageDisposition> Outbox::sendMessage(qint64 conversationId, QString text,
                                                        std::optional<qint64> replyTo)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    context.ensureActive();
    OutboxMessage::Fields fields;
    fields.clientMessageId = newClientMessageId();
    fields.conversationId = conversationId;
    fields.textContent = std::move(text);
    fields.contentType = textContent;
    fields.replyTo = replyTo;
    fields.createdAtMs = Clock::instance().nowMs();
    const OutboxMessage row(std::move(fields));
    // The row has to be stored before delivery starts, because the order checks and the flush look
    // for it in the store. The caller gets its answer once this is done, whatever becomes of the
    // delivery.
    co_await context.store().enqueueOutboxMessage(row);
    context.ensureActive();
    context.announceMessages(conversationId);
    startDetached(_deliverInBackground(self, row), QStringLiteral("outboxDelivery"));
    const SendMessageDisposition queued;
    co_return queued;
}

// Takes the shared pointer by value, so the coroutine itself keeps the outbox alive until the
// delivery ends.
QCoro::Task<> Outbox::_deliverInBackground(std::shared_ptr<Outbox> self, OutboxMessage row)
{
    try {
        co_await self->deliverNow(row);
    } catch (...) {
        // Nobody waits for this delivery: the row keeps the error for the screen.
        if (!self->_context->isDisposed()) {
            qCWarning(logChat).noquote() << logLine(
                QStringLiteral("outboxDelivery failed"),
                {{QStringLiteral("client"), row.clientMessageId()},
                 {QStringLiteral("conversation"), row.conversationId()},
                 {QStringLiteral("error"), describeException(std::current_exception())}});
        }
    }
}

QCoro::Task<QList<OutboxMessage>> Outbox::getPendingOutboxMessages(qint64 conversationId)
{
    const auto self = shared_from_this();
    _context->ensureActive();
    const QList<OutboxMessage> rows = co_await _context->store().getPendingOutboxMessages();
    QList<OutboxMessage> ofConversation;
    for (const OutboxMessage &row : rows) {
        if (row.conversationId() == conversationId) {
            ofConversation.append(row);
        }
    }
    co_return ofConversation;
}

// None means that the row is no longer pending, whether it was delivered, cancelled or dropped.
QCoro::Task<std::optional<OutboxMessage>> Outbox::_findRow(QString clientMessageId)
{
    const QList<OutboxMessage> rows = co_await _context->store().getPendingOutboxMessages();
    _context->ensureActive();
    for (const OutboxMessage &row : rows) {
        if (row.clientMessageId() == clientMessageId) {
            co_return row;
        }
    }
    co_return std::nullopt;
}

// True when the caller has nothing more to start: an attempt was made, one is already under way,
// or the service is gone. It does not mean delivered, since _settleFailure also returns normally
// after a recoverable failure. False means that an older row waits, which sends deliverNow on to a
// flush.
QCoro::Task<bool> Outbox::_runManagedDelivery(OutboxMessage row)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const QString id = row.clientMessageId();
    if (context.isDisposed() || _delivering.contains(id)) {
        co_return true;
    }
    // Marked before waiting for the turn, so that a second call for the same row returns at once
    // and does not queue up to send it again.
    _delivering.insert(id);
    bool attempted = false;
    try {
        // An older row's attempt under way may yet fail and leave that row waiting for the
        // reconnect; this one must not go first meanwhile.
        const KeyedAsyncMutex::Lock turn = co_await _conversationTurns.lock(QString::number(row.conversationId()));
        // The turn may come once the service has gone, with its database.
        context.ensureActive();
        // deliverNow has asked this already, but without the turn. If the older row failed
        // recoverably while this one waited, it is still stored and this one makes no attempt.
        if (!co_await _olderRowWaits(row)) {
            attempted = true;
            co_await _attempt(row);
        }
    } catch (...) {
        // The id must leave the set on both ways out; otherwise later flushes would skip the row
        // as still under way.
        _delivering.remove(id);
        throw;
    }
    _delivering.remove(id);
    co_return attempted;
}

QCoro::Task<> Outbox::_attempt(OutboxMessage row)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    if (!co_await context.delivery().holds()) {
        // The row waits for the process of the profile that delivers.
        co_return;
    }
    context.ensureActive();
    // Recorded before sending, so the attempt counts even when the process ends halfway. A
    // retryCount of 2 gives 3 here, and _settleFailure writes the same 3 with the error and does
    // not add another.
    const int attempts = row.retryCount() + 1;
    // Carried out of the handler because C++ allows no co_await inside a catch block.
    std::exception_ptr failure;
    try {
        co_await context.store().markOutboxAttempt(row.clientMessageId(), attempts, std::nullopt);
        context.ensureActive();
        context.announceMessages(row.conversationId());
        co_await _deliver(row);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await _settleFailure(row, attempts, failure);
    }
}

// Sorts a failure three ways. One that ends the session or lacks its file drops the row and is
// rethrown; a recoverable one keeps the row for a later flush and returns normally; any other
// keeps the row, enters its id in _failed and is rethrown.
QCoro::Task<> Outbox::_settleFailure(OutboxMessage row, int attempts, std::exception_ptr failure)
{
    ChatContext &context = *_context;
    // Nothing may be written once the service is disposed, so the failure goes on as it came.
    if (context.isDisposed()) {
        std::rethrow_exception(failure);
    }
    const QString id = row.clientMessageId();
    if (ConnectionFailures::isSessionEnding(failure) || isMissingPayload(failure)) {
        co_await purgePendingOutboxPayload(row);
        co_await context.store().removeOutboxMessage(id);
        context.announceMessages(row.conversationId());
        std::rethrow_exception(failure);
    }
    const bool recoverable = ConnectionFailures::isRecoverable(failure);
    co_await context.store().markOutboxAttempt(id, attempts, describeException(failure));
    context.ensureActive();
    context.announceMessages(row.conversationId());
    if (recoverable) {
        // A lost connection is served by the sync after the reconnect. The armed flush covers a
        // recoverable failure that left the client open.
        _parts.supervisor->scheduleReconnect();
        _armRetryFlush();
        co_return;
    }
    _failed.insert(id, failure);
    std::rethrow_exception(failure);
}

QCoro::Task<> Outbox::_deliver(OutboxMessage row)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    // Read anew for each attempt, so that the conversation's present state decides how the row is
    // sent.
    const std::optional<LocalConversation> conversation = co_await context.store().getConversation(row.conversationId());
    context.ensureActive();
    if (row.contentType() != textContent) {
        co_await _parts.media->deliver(row, conversation);
        context.ensureActive();
        co_await _removeDelivered(row);
        co_return;
    }
    std::optional<LinkPreviewSnapshot> preview;
    // Resolved ahead of the queued request, so that looking up a link does not take up the queue.
    // The same preview then goes into both the sent message and the stored one.
    if (conversation && ConversationSecurity::isEncryptedPmConversation(*conversation, context.session().uin)) {
        preview = co_await resolveEncryptedPmLinkPreview(_context, row.textContent());
        context.ensureActive();
    }
    const std::shared_ptr<EncryptedFanout> fanout = _parts.fanout;
    // Captures copies, not references, so the action depends on nothing in this function's frame.
    const RequestQueue::Action<SendMessageResult> send = [fanout, conversation, row, preview](ClientPtr client) {
        return sendText(fanout, conversation, row, preview, std::move(client));
    };
    const SendMessageResult reply = co_await _parts.queue->run(send);
    context.ensureActive();
    const LocalMessage sent = SentMessage::fromReply(row, reply, preview, context.session().uin);
    // Stored before the outbox row goes, so the message is always in at least one of the two
    // places. If this insert fails, the row remains and is attempted again under the same
    // clientMessageId.
    co_await context.store().insertMessage(sent);
    context.ensureActive();
    co_await _removeDelivered(row);
}

QCoro::Task<> Outbox::_removeDelivered(OutboxMessage row)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    // The payload goes before the row: if the work stops in between, the row still names its
    // media.
    co_await purgePendingOutboxPayload(row);
    co_await context.store().removeOutboxMessage(row.clientMessageId());
    context.ensureActive();
    _failed.remove(row.clientMessageId());
    // Any delivery shows that sending works again, so the next retry starts from the shortest step
    // of the count.
    _retriesWithoutDelivery = 0;
    context.announceMessages(row.conversationId());
    context.announceConversations();
}

void Outbox::_armRetryFlush()
{
    const std::shared_ptr<TalvoProtocolClient> &client = _context->client();
    if (_retryFlush || !client || !client->isOpen()) {
        // Without a connection the reconnect's sync flushes; one flush armed is enough.
        return;
    }
    // The last delay repeats once the list is used up: with three delays, counts 0, 1, 2 and 3
    // pick entries 0, 1, 2 and 2.
    const std::chrono::seconds delay =
        retryFlushDelays[std::min<size_t>(size_t(_retriesWithoutDelivery), std::size(retryFlushDelays) - 1)];
    ++_retriesWithoutDelivery;
    // Held weakly, so that a waiting timer does not keep the outbox alive.
    std::weak_ptr<Outbox> weak = weak_from_this();
    _retryFlush = Clock::instance().schedule(delay, [weak] {
        // Posted to the application's event loop, so the flush starts on its thread and not inside
        // the clock's callback.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak] {
                if (const auto self = weak.lock()) {
                    // Cleared before the flush starts, since _armRetryFlush does nothing while one
                    // is set and a failure in this flush must be able to arm the next.
                    self->_retryFlush.reset();
                    startDetached(_flushLogged(self), QStringLiteral("outboxRetryFlush"));
                }
            },
            Qt::QueuedConnection);
    });
}

QCoro::Task<> Outbox::_flushLogged(std::shared_ptr<Outbox> self)
{
    try {
        co_await self->flushOutbox();
    } catch (...) {
        if (!self->_context->isDisposed()) {
            qCWarning(logChat).noquote() << logLine(
                QStringLiteral("outboxRetryFlush failed"),
                {self->_context->uinField(), {QStringLiteral("error"), describeException(std::current_exception())}});
        }
    }
}

// Returns normally when the row was delivered, but also when it stays pending after a recoverable
// failure. An exception from a direct attempt passes straight to the caller.
QCoro::Task<> Outbox::deliverNow(OutboxMessage row)
{
    const auto self = shared_from_this();
    if (!co_await _olderRowWaits(row) && co_await _runManagedDelivery(row)) {
        co_return;
    }
    co_await flushOutbox();
    // The flush logs a row's failure and goes on; the caller hears of its own row's.
    if (const auto failed = _failed.constFind(row.clientMessageId()); failed != _failed.cend()) {
        std::rethrow_exception(*failed);
    }
}

// Counts on the store listing older rows first: the scan stops at the row itself, so only rows
// ahead of it matter. With A and C in one conversation and B in another, listed A, B, C, a waiting
// A holds back C but not B. Rows under way are left to the conversation's turn, and failed ones
// are passed over so that they do not block the conversation until the person acts.
QCoro::Task<bool> Outbox::_olderRowWaits(OutboxMessage row)
{
    const auto self = shared_from_this();
    const QList<OutboxMessage> rows = co_await _context->store().getPendingOutboxMessages();
    _context->ensureActive();
    for (const OutboxMessage &other : rows) {
        if (other.clientMessageId() == row.clientMessageId()) {
            co_return false;
        }
        if (other.conversationId() == row.conversationId() && !_delivering.contains(other.clientMessageId())
            && !_failed.contains(other.clientMessageId())) {
            co_return true;
        }
    }
    co_return false;
}

QCoro::Task<> Outbox::flushOutbox()
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    if (context.isDisposed()) {
        co_return;
    }
    if (_flushing) {
        // The flush under way read its rows before this one was asked for: it goes round again.
        _flushAgain = true;
        co_return;
    }
    _flushing = true;
    // Kept until _flushing is reset; if the flag stayed set, each later flush would only ask for
    // another round and return.
    std::exception_ptr ended;
    try {
        do {
            // Cleared before the rows are read, so a request made at any point during the pass
            // brings another one.
            _flushAgain = false;
            co_await _flushOnce();
        } while (_flushAgain && !context.isDisposed());
    } catch (...) {
        ended = std::current_exception();
    }
    _flushing = false;
    if (ended && !context.isDisposed()) {
        std::rethrow_exception(ended);
    }
}

// Walks one snapshot of the rows and awaits each delivery before the next. Rows can be cancelled
// or taken up elsewhere meanwhile, so the sets are looked at again for each row.
QCoro::Task<> Outbox::_flushOnce()
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const QList<OutboxMessage> rows = co_await context.store().getPendingOutboxMessages();
    // Conversations whose oldest waiting row did not go: the rows behind it keep their order and wait.
    QSet<qint64> held;
    for (const OutboxMessage &row : rows) {
        const QString id = row.clientMessageId();
        if (context.isDisposed()) {
            break;
        }
        if (held.contains(row.conversationId()) || _delivering.contains(id) || _failed.contains(id)) {
            continue;
        }
        try {
            co_await _runManagedDelivery(row);
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            // A failure that ends the session stops the whole pass, while others concern their row
            // alone.
            if (context.isDisposed() || ConnectionFailures::isSessionEnding(failure)) {
                throw;
            }
            // Kept with its error and skipped from now on; the rows behind it still go.
            qCWarning(logChat).noquote() << logLine(
                QStringLiteral("outboxDelivery failed"),
                {{QStringLiteral("client"), id},
                 {QStringLiteral("conversation"), row.conversationId()},
                 {QStringLiteral("error"), describeException(failure)}});
            continue;
        }
        // A normal return does not tell whether the row went, so the store is asked. With A1, B1,
        // A2 pending and A1 failing recoverably, A1 is still found, its conversation is held, B1
        // goes and A2 waits.
        if (!_failed.contains(id) && co_await _findRow(id)) {
            held.insert(row.conversationId());
        }
    }
}

QCoro::Task<> Outbox::retryOutboxMessage(QString clientMessageId)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    context.ensureActive();
    const std::optional<OutboxMessage> row = co_await _findRow(clientMessageId);
    if (!row) {
        co_return;
    }
    // The person asks again: a row that failed for good is tried once more, in its conversation's
    // turn, behind any older row that still waits, and never beside an attempt already under way.
    _failed.remove(clientMessageId);
    // The id had to leave _failed first: the flush skips ids listed there, and deliverNow would
    // rethrow the old failure.
    co_await deliverNow(*row);
}

// Removing a waiting row also frees the later ones of its conversation, since _olderRowWaits no
// longer finds it.
QCoro::Task<> Outbox::cancelOutboxMessage(QString clientMessageId)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    context.ensureActive();
    const std::optional<OutboxMessage> row = co_await _findRow(clientMessageId);
    if (!row) {
        co_return;
    }
    co_await purgePendingOutboxPayload(*row);
    co_await context.store().removeOutboxMessage(clientMessageId);
    context.ensureActive();
    _failed.remove(clientMessageId);
    context.announceMessages(row->conversationId());
}

QCoro::Task<> Outbox::purgePendingOutboxPayload(OutboxMessage row)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    if (!row.mediaRef() || row.mediaRef()->isEmpty()) {
        co_return;
    }
    const QString mediaRef = *row.mediaRef();
    // Read before the entry is deleted, because only the entry knows where the files lie.
    const std::optional<LocalMediaEntry> entry = co_await context.store().getMediaEntry(mediaRef);
    co_await context.store().deleteMediaEntry(mediaRef);
    if (!entry) {
        co_return;
    }
    // Only what lies in the outbox of the media cache goes, never a file or folder elsewhere that a
    // damaged or foreign entry might name.
    const MediaCache cache(context.roots());
    const QString cacheRoot = co_await cache.cacheRootDir();
    const QString outboxRoot = QDir(cacheRoot).filePath(QStringLiteral("outbox"));
    for (const std::optional<QString> &path : {entry->previewPath(), entry->localPath()}) {
        if (path && isInside(*path, outboxRoot)) {
            QFile::remove(*path);
        }
    }
    if (entry->localPath()) {
        // The file's own folder goes with all it holds. For "outbox/x/a.jpg" that is x; for
        // "outbox/a.jpg" it would be the outbox itself, which isInside rejects, so the folder
        // shared by other rows stays.
        const QString folder = QFileInfo(*entry->localPath()).absolutePath();
        if (isInside(folder, outboxRoot)) {
            QDir(folder).removeRecursively();
        }
    }
}
