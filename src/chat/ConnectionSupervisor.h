#pragma once

#include "chat/ChatContext.h"
#include "chat/ChatSessionCallbacks.h"
#include "chat/GroupVoiceRegistry.h"
#include "chat/PushDispatcher.h"
#include "platform/SharedRun.h"
#include "platform/Subscription.h"
#include "platform/TimerHandle.h"

#include <QCoroTask>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

// Keeps the chat service connected: hands out a usable connection (reconnecting first when there
// is none), reconnects at once or after a growing delay, attaches each new connection, ends the
// session once for good on a session-ending error, and closes the connections it lets go of.
//
// Reconnects are shared: whoever asks while one runs waits for it. One that fails (other than by
// ending the session) is counted and followed by a scheduled one, 1, 2, 5, 10, 20 and then every
// 30 s; a success resets the count. A connection that a reconnect replaced, or one that broke, is
// closed once no request of the queue runs on it any more (see lease()).
class ConnectionSupervisor : public std::enable_shared_from_this<ConnectionSupervisor>
{
public:
    using ClientPtr = std::shared_ptr<TalvoProtocolClient>;

    // Holds a connection for a request running on it: a let-go connection is closed only when its
    // last lease ends.
    class Lease
    {
    public:
        Lease(std::weak_ptr<ConnectionSupervisor> owner, TalvoProtocolClient *client);
        Lease(Lease &&) = delete;
        Lease(const Lease &) = delete;
        ~Lease();

    private:
        std::weak_ptr<ConnectionSupervisor> _owner;
        TalvoProtocolClient *_client;
    };

    ConnectionSupervisor(std::shared_ptr<ChatContext> context, ChatSessionCallbacks callbacks,
                         std::shared_ptr<PushDispatcher> dispatcher, std::shared_ptr<GroupVoiceRegistry> rooms);

    // Run after every successful reconnect (the sync starts again); set once while wiring up.
    void setOnReconnected(std::function<void()> onReconnected) { _onReconnected = std::move(onReconnected); }

    // Makes the connection current: the previous one's subscriptions end (and it is let go), the
    // group voice rooms are forgotten, the state becomes connected, the pushes are followed, and a
    // pending scheduled reconnect is cancelled.
    void attach(ClientPtr client);

    // A usable connection, reconnecting once when there is none. Fails with the state error
    // "ChatService has been disposed.", with code 3 "Session is no longer valid." after the session
    // ended, with the failure of a reconnect it joined, or with a socket error "Chat connection is
    // unavailable.".
    QCoro::Task<ClientPtr> requireClient();

    // Reconnects now, or waits for the reconnect under way. The caller that started it completes
    // normally whatever happens; those that joined get its failure.
    QCoro::Task<> reconnectNow();
    // Arms the reconnect timer unless disposed, ended or armed already.
    void scheduleReconnect();
    void cancelScheduledReconnect();

    // Ends the session (once): no connection, state disconnected, the current connection closed
    // without a goodbye, and the shell told with the error.
    QCoro::Task<> handleSessionInvalidated(std::exception_ptr error);

    // A request found its connection broken: lets it go when it is still the current one.
    void dropBroken(const ClientPtr &client);

    // Makes a login the shell refreshed on a connection of its own the current one.
    void adoptSession(AccountSession session);

    std::unique_ptr<Lease> lease(const ClientPtr &client);

    int reconnectFailureCount() const { return _failures; }
    bool isReconnectScheduled() const { return _timer && _timer->isActive(); }

    // For dispose: stops following the connection and closes it (and every connection let go) with
    // a goodbye.
    void detach();
    QCoro::Task<> closeAll();

    static std::chrono::seconds reconnectDelay(int failedReconnects);

private:
    QCoro::Task<> _reconnectAttempt();
    QCoro::Task<> _onConnectionClosed(ClientPtr client, std::exception_ptr error);
    void _onReconnectDue();
    static QCoro::Task<> _reconnectQuietly(std::shared_ptr<ConnectionSupervisor> self);
    static QCoro::Task<> _adoptRefreshed(std::shared_ptr<ChatContext> context,
                                         ChatSessionCallbacks::SessionUpdated updated, AccountSession session);
    void _letGo(const ClientPtr &client);
    void _release(TalvoProtocolClient *client);

    std::shared_ptr<ChatContext> _context;
    ChatSessionCallbacks _callbacks;
    std::shared_ptr<PushDispatcher> _dispatcher;
    std::shared_ptr<GroupVoiceRegistry> _rooms;
    std::function<void()> _onReconnected;
    Subscription _closedNotice;
    std::unique_ptr<TimerHandle> _timer;
    std::optional<SharedRun<void>> _reconnect;
    int _failures = 0;
    // Requests running on each connection, and the connections let go that still wait for theirs.
    std::map<TalvoProtocolClient *, int> _leases;
    std::map<TalvoProtocolClient *, ClientPtr> _lettingGo;
};
