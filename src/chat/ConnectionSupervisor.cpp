/*
 * Keeps the account on one signed-in connection and replaces it when it breaks. A closed
 * connection leads through _onConnectionClosed and scheduleReconnect to a timer, then reconnectNow
 * and _reconnectAttempt, and a successful sign-in ends in attach(); requests enter through
 * requireClient, which reconnects without waiting for the timer. The current client, the login and
 * the disposed and ended flags live in the shared ChatContext, so the coroutines check them again
 * after an await that may have changed them. Leases put off the closing of a replaced connection
 * while someone still uses it.
 */
#include "chat/ConnectionSupervisor.h"

#include "chat/ConnectionFailures.h"
#include "chat/bridges/PushRegistrations.h"
#include "net/SocketException.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/StateError.h"

#include <QCoreApplication>
#include <QMetaObject>

using namespace std::chrono_literals;

namespace {

QString errorText(const std::exception_ptr &error)
{
    return describeException(error);
}

} // namespace

// ---- leases ----

ConnectionSupervisor::Lease::Lease(std::weak_ptr<ConnectionSupervisor> owner, TalvoProtocolClient *client)
    : _owner(std::move(owner)), _client(client)
{}

ConnectionSupervisor::Lease::~Lease()
{
    // The lease holds the supervisor weakly, so one that outlives it simply has nothing to give
    // back.
    if (const auto owner = _owner.lock()) {
        owner->_release(_client);
    }
}

std::unique_ptr<ConnectionSupervisor::Lease> ConnectionSupervisor::lease(const ClientPtr &client)
{
    ++_leases[client.get()];
    return std::make_unique<Lease>(weak_from_this(), client.get());
}

void ConnectionSupervisor::_release(TalvoProtocolClient *client)
{
    const auto it = _leases.find(client);
    // With two leases the first release lowers the count to 1 and stops here; the second brings it
    // to 0 and goes on to close the connection if it was let go meanwhile.
    if (it == _leases.end() || --it->second > 0) {
        return;
    }
    _leases.erase(it);
    if (const auto waiting = _lettingGo.find(client); waiting != _lettingGo.end()) {
        // Copied out first, since erasing the map entry drops the reference that kept the replaced
        // client for closing.
        const ClientPtr closing = waiting->second;
        _lettingGo.erase(waiting);
        startDetached(closing->close(), QStringLiteral("closeReplacedConnection"));
    }
}

// Closes a connection that is no longer current, or parks it in _lettingGo while leases on it
// remain, so that work under way on it can finish; the last _release then closes it. Callers
// replace or clear the context's client themselves.
void ConnectionSupervisor::_letGo(const ClientPtr &client)
{
    if (!client) {
        return;
    }
    if (_leases.count(client.get())) {
        _lettingGo.insert_or_assign(client.get(), client);
        return;
    }
    // A connection that already failed gets no goodbye; close() knows.
    startDetached(client->close(), QStringLiteral("closeReplacedConnection"));
}

// ---- attaching ----

ConnectionSupervisor::ConnectionSupervisor(std::shared_ptr<ChatContext> context, ChatSessionCallbacks callbacks,
                                           std::shared_ptr<PushDispatcher> dispatcher,
                                           std::shared_ptr<GroupVoiceRegistry> rooms)
    : _context(std::move(context)), _callbacks(std::move(callbacks)), _dispatcher(std::move(dispatcher)),
      _rooms(std::move(rooms))
{}

void ConnectionSupervisor::attach(ClientPtr client)
{
    ChatContext &context = *_context;
    // The old subscriptions go first, so the closing of the replaced connection is not heard as
    // the loss of the new one.
    detach();
    // A scheduled reconnect has nothing left to do once a connection is attached.
    cancelScheduledReconnect();
    // Attaching the client that is already current must not close it.
    if (context.client() != client) {
        _letGo(context.client());
    }
    context.setClient(client);
    _rooms->clearRooms();
    context.setConnectionState(ChatConnectionState::connected);
    qCInfo(logChat).noquote() << logLine(QStringLiteral("attachClient"), {context.uinField(), context.deviceField()});
    _dispatcher->attach(client);
    // Weak references, because the listener sits on the client's own stream: holding the client or
    // the supervisor there would tie their lifetimes to the subscription.
    std::weak_ptr<ConnectionSupervisor> weak = weak_from_this();
    std::weak_ptr<TalvoProtocolClient> weakClient = client;
    _closedNotice = client->onConnectionClosed().subscribe([weak, weakClient](std::exception_ptr error) {
        const auto self = weak.lock();
        const auto closed = weakClient.lock();
        if (self && closed) {
            startDetached(self->_onConnectionClosed(closed, error), QStringLiteral("connectionClosed"));
        }
    });
    PushRegistrations::sync();
}

void ConnectionSupervisor::detach()
{
    _dispatcher->detach();
    _closedNotice.cancel();
}

QCoro::Task<> ConnectionSupervisor::_onConnectionClosed(ClientPtr client, std::exception_ptr error)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    // A late notice from a connection that was already replaced or cleared must not disturb its
    // successor.
    if (context.isDisposed() || context.client() != client) {
        co_return;
    }
    if (ConnectionFailures::isSessionEnding(error)) {
        co_await handleSessionInvalidated(error);
        co_return;
    }
    qCInfo(logChat).noquote() << logLine(QStringLiteral("connectionClosed"),
                                         {context.uinField(), context.deviceField()});
    // Cleared before the state changes, so that a request arriving from now on does not pick up
    // the dead connection.
    context.setClient(nullptr);
    _letGo(client);
    if (context.isSessionEnded()) {
        context.setConnectionState(ChatConnectionState::disconnected);
        co_return;
    }
    context.setConnectionState(ChatConnectionState::reconnecting);
    scheduleReconnect();
}

// ---- obtaining a connection ----

QCoro::Task<ConnectionSupervisor::ClientPtr> ConnectionSupervisor::requireClient()
{
    // Returns the current connection if it is open, otherwise drops it and waits for a reconnect.
    // Throws when the service is disposed, the session has ended or no connection could be had.
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    context.ensureActive();
    if (context.isSessionEnded()) {
        throw TalvoProtocolException(QStringLiteral("Session is no longer valid."), 3);
    }
    if (const ClientPtr current = context.client()) {
        if (current->isOpen()) {
            co_return current;
        }
        context.setClient(nullptr);
        _letGo(current);
        context.setConnectionState(ChatConnectionState::reconnecting);
    }
    co_await reconnectNow();
    // The service may have been disposed or the session ended during the wait, so both are checked
    // again before a client is handed out.
    context.ensureActive();
    if (context.isSessionEnded()) {
        throw TalvoProtocolException(QStringLiteral("Session is no longer valid."), 3);
    }
    if (ClientPtr current = context.client()) {
        co_return current;
    }
    // Reached when the reconnect started by this call failed, as reconnectNow swallows that error.
    // A caller that joined a running attempt gets the attempt's own exception instead.
    // isRecoverable accepts this socket error.
    throw SocketException(QStringLiteral("Chat connection is unavailable."));
}

void ConnectionSupervisor::dropBroken(const ClientPtr &client)
{
    ChatContext &context = *_context;
    // A request may fail on a connection that was replaced while it ran; the newer client then
    // stays. No reconnect is started here.
    if (context.client() == client) {
        context.setClient(nullptr);
        _letGo(client);
    }
    context.setConnectionState(ChatConnectionState::reconnecting);
}

// ---- reconnecting ----

QCoro::Task<> ConnectionSupervisor::reconnectNow()
{
    const auto self = shared_from_this();
    if (_context->isDisposed() || _context->isSessionEnded()) {
        co_return;
    }
    // One attempt at a time: a second sign-in beside the first would work from the same stored
    // login. The run is copied because _reconnect may be set to a newer one while this caller
    // waits.
    if (_reconnect && !_reconnect->isDone()) {
        const SharedRun<void> running = *_reconnect;
        co_await running.result();
        co_return;
    }
    const SharedRun<void> started(_reconnectAttempt());
    _reconnect = started;
    try {
        co_await started.result();
    } catch (...) {
        // Logged, counted and followed by a scheduled reconnect; only those who joined hear of it.
    }
}

QCoro::Task<> ConnectionSupervisor::_reconnectAttempt()
{
    const auto self = shared_from_this();
    const std::shared_ptr<ChatContext> context = _context;
    context->setConnectionState(ChatConnectionState::reconnecting);
    qCInfo(logChat).noquote() << logLine(QStringLiteral("reconnectNow begin"),
                                         {context->uinField(), context->deviceField()});

    ClientPtr fresh;
    std::exception_ptr failure;
    try {
        // Captures the context and a copy of the callback but not the supervisor, so a rotated
        // login can be passed on without it.
        const AuthService::SessionRefreshed refreshed = [context, updated = _callbacks.onSessionUpdated](
                                                            AccountSession session) {
            return _adoptRefreshed(context, updated, std::move(session));
        };
        const ChatSessionCallbacks::ConnectAuthenticated connect = _callbacks.connectAuthenticated;
        AuthenticatedClientSession signedIn = co_await connect(context->session(), refreshed);
        fresh = signedIn.initialClient;
        if (!context->isDisposed() && !context->isSessionEnded()) {
            context->setSession(signedIn.session);
            const ChatSessionCallbacks::SessionUpdated updated = _callbacks.onSessionUpdated;
            co_await updated(signedIn.session);
        }
        // Asked again because both the sign-in and the shell's saving of the login suspend, and
        // either wait leaves time for a dispose or a session end.
        if (context->isDisposed() || context->isSessionEnded()) {
            // Never attached: disposed meanwhile (a goodbye is due) or ended elsewhere (none is).
            const bool goodbye = !context->isSessionEnded();
            startDetached(std::exchange(fresh, nullptr)->close(goodbye), QStringLiteral("reconnectNow"));
            co_return;
        }
        // Emptying `fresh` hands the connection over: if a later step throws, the cleanup below
        // does not close a client that is already attached.
        attach(std::exchange(fresh, nullptr));
        _failures = 0;
        if (_onReconnected) {
            _onReconnected();
        }
        qCInfo(logChat).noquote() << logLine(QStringLiteral("reconnectNow success"),
                                             {context->uinField(), context->deviceField()});
        co_return;
    } catch (...) {
        // C++ allows no co_await inside a catch handler, so the error is carried out and dealt
        // with below.
        failure = std::current_exception();
    }
    if (fresh) {
        // Signed in, but the shell could not take the login: never used, closed without a goodbye.
        startDetached(std::exchange(fresh, nullptr)->close(false), QStringLiteral("reconnectNow"));
    }
    if (context->isDisposed()) {
        co_return;
    }
    // Ends without rethrowing and without a new timer; requireClient then finds the session ended
    // and reports code 3.
    if (ConnectionFailures::isSessionEnding(failure)) {
        co_await handleSessionInvalidated(failure);
        co_return;
    }
    // Counted before scheduling, so the next delay already reflects this failure.
    ++_failures;
    context->setConnectionState(ChatConnectionState::reconnecting);
    qCWarning(logChat).noquote() << logLine(QStringLiteral("reconnectNow failed"),
                                            {context->uinField(), {QStringLiteral("error"), errorText(failure)}});
    scheduleReconnect();
    std::rethrow_exception(failure);
}

// Takes its arguments by value: they live in the coroutine's frame and survive the lambda that
// passed them.
QCoro::Task<> ConnectionSupervisor::_adoptRefreshed(std::shared_ptr<ChatContext> context,
                                                    ChatSessionCallbacks::SessionUpdated updated, AccountSession session)
{
    // The server has taken the old refresh token back: this login is the only one that works now,
    // so it goes to the owner to be saved even when the service was disposed meanwhile.
    if (!context->isDisposed()) {
        context->setSession(session);
    }
    co_await updated(std::move(session));
}

// Only the context is updated, without calling onSessionUpdated, since the login comes from the
// shell. The next reconnect signs in with it.
void ConnectionSupervisor::adoptSession(AccountSession session)
{
    if (!_context->isDisposed()) {
        _context->setSession(std::move(session));
    }
}

// After a lost connection the count is 0 and the wait 1 s; failed attempts then give 2, 5, 10, 20
// and 30 s, and from the fifth failure on it stays at 30 s. A successful attach by
// _reconnectAttempt resets the count.
std::chrono::seconds ConnectionSupervisor::reconnectDelay(int failedReconnects)
{
    static constexpr std::chrono::seconds delays[] = {1s, 2s, 5s, 10s, 20s, 30s};
    return delays[std::clamp(failedReconnects, 0, 5)];
}

void ConnectionSupervisor::scheduleReconnect()
{
    ChatContext &context = *_context;
    // A timer already armed keeps its delay, so several failures in a row do not push the
    // reconnect further away.
    if (context.isDisposed() || context.isSessionEnded() || isReconnectScheduled()) {
        return;
    }
    context.setConnectionState(ChatConnectionState::reconnecting);
    const std::chrono::seconds delay = reconnectDelay(_failures);
    qCInfo(logChat).noquote() << logLine(
        QStringLiteral("scheduleReconnect"),
        {{QStringLiteral("delay"), QString::number(delay.count()) + QLatin1Char('s')}, context.uinField()});
    std::weak_ptr<ConnectionSupervisor> weak = weak_from_this();
    // The reconnect starts from the event loop, not inside the timer's own callback, so that it may
    // arm the next timer (and let this one go) at once.
    _timer = Clock::instance().schedule(delay, [weak] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak] {
                if (const auto self = weak.lock()) {
                    self->_onReconnectDue();
                }
            },
            Qt::QueuedConnection);
    });
}

void ConnectionSupervisor::_onReconnectDue()
{
    // Let go before anything else, so that a failed attempt can arm a new timer.
    _timer.reset();
    if (_context->isDisposed()) {
        return;
    }
    const ClientPtr &current = _context->client();
    if (current && current->isOpen()) {
        // Armed by a failure beside the connection (a media upload, say) that left the connection
        // itself up: there is nothing to reconnect, and the state must not stay "reconnecting".
        if (!_context->isSessionEnded()) {
            _context->setConnectionState(ChatConnectionState::connected);
        }
        return;
    }
    startDetached(_reconnectQuietly(shared_from_this()), QStringLiteral("scheduledReconnect"));
}

// Receives the supervisor as a parameter so that the detached coroutine keeps it alive until the
// attempt is over.
QCoro::Task<> ConnectionSupervisor::_reconnectQuietly(std::shared_ptr<ConnectionSupervisor> self)
{
    try {
        co_await self->reconnectNow();
    } catch (...) {
        // It joined a reconnect under way, whose failure is logged and followed up already.
    }
}

// A tick that already fired may still be queued in the event loop; _onReconnectDue and
// reconnectNow check the state again, so it does nothing after a dispose, a session end or a new
// connection.
void ConnectionSupervisor::cancelScheduledReconnect()
{
    if (_timer) {
        _timer->cancel();
    }
}

// ---- ending ----

QCoro::Task<> ConnectionSupervisor::handleSessionInvalidated(std::exception_ptr error)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    // Several requests can meet the same ending error; the first one marks the session ended and
    // the others return here, so the shell is told once.
    if (context.isDisposed() || context.isSessionEnded()) {
        co_return;
    }
    // Marked before the close and the callback, so that a reconnect still under way sees the end
    // and does not attach its connection.
    context.markSessionEnded();
    cancelScheduledReconnect();
    const ClientPtr taken = context.client();
    context.setClient(nullptr);
    context.setConnectionState(ChatConnectionState::disconnected);
    qCWarning(logChat).noquote() << logLine(
        QStringLiteral("sessionInvalidated"),
        {context.uinField(), context.deviceField(), {QStringLiteral("error"), errorText(error)}});
    // Closed directly rather than through _letGo: leases do not delay it, and no goodbye is sent.
    if (taken && taken->isOpen()) {
        startDetached(taken->close(false), QStringLiteral("sessionInvalidated"));
    }
    // The shell may dispose the service from inside this callback, so `self` and a copy of the
    // callable stay in this frame until it returns.
    const ChatSessionCallbacks::SessionInvalidated invalidated = _callbacks.onSessionInvalidated;
    try {
        co_await invalidated(ConnectionFailures::protocolError(error));
    } catch (...) {
        // The session has ended either way; the request that met it keeps its own failure.
        qCWarning(logChat).noquote() << logLine(
            QStringLiteral("sessionInvalidated callback failed"),
            {context.uinField(), {QStringLiteral("error"), errorText(std::current_exception())}});
    }
}

QCoro::Task<> ConnectionSupervisor::closeAll()
{
    const auto self = shared_from_this();
    cancelScheduledReconnect();
    const ClientPtr current = _context->client();
    // With the client cleared first, its closing notice no longer matches the current connection
    // and starts no reconnect.
    _context->setClient(nullptr);
    // Emptying the map first means that a lease released later finds nothing to close a second
    // time. Replaced connections close in the background; only the current one is waited for.
    auto lettingGo = std::exchange(_lettingGo, {});
    for (const auto &[raw, client] : lettingGo) {
        startDetached(client->close(), QStringLiteral("dispose"));
    }
    if (current) {
        co_await current->close();
    }
}
