#pragma once

#include "chat/ConnectionSupervisor.h"
#include "platform/KeyedAsyncMutex.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <type_traits>

// The one queue of the chat service's exchanges with the server: strictly one at a time, in the
// order asked, each waiting until the one before has settled, failed or not. A request first gets
// a usable connection (reconnecting when there is none; that failure goes straight back). When
// its action fails with a session-ending error the session ends first; when the connection broke
// under it (ConnectionFailures::isRecoverable), it reconnects at once and runs the action a second
// and last time on the new connection. Reconnect and retry happen within the request's turn.
class RequestQueue : public std::enable_shared_from_this<RequestQueue>
{
public:
    using ClientPtr = std::shared_ptr<TalvoProtocolClient>;
    template<typename T>
    using Action = std::function<QCoro::Task<T>(ClientPtr)>;

    RequestQueue(std::shared_ptr<ChatContext> context, std::shared_ptr<ConnectionSupervisor> supervisor);

    // The action's result or failure.
    template<typename T>
    QCoro::Task<T> run(Action<T> action);

    // A frame without reply, queued like a request but not awaited; every failure is swallowed
    // after its effects (session end, reconnect and one retry).
    void sendEvent(std::function<void(TalvoProtocolClient &)> send);

private:
    // After a failed first attempt: ends the session or rethrows, else reconnects and gives the
    // connection for the retry.
    QCoro::Task<ClientPtr> _recover(ClientPtr used, std::exception_ptr failure);
    QCoro::Task<> _settleRetry(std::exception_ptr failure);
    static QCoro::Task<> _sendEvent(std::shared_ptr<RequestQueue> self,
                                    std::function<void(TalvoProtocolClient &)> send);

    std::shared_ptr<ChatContext> _context;
    std::shared_ptr<ConnectionSupervisor> _supervisor;
    KeyedAsyncMutex _turns;
};

template<typename T>
QCoro::Task<T> RequestQueue::run(Action<T> action)
{
    const auto self = shared_from_this();
    const KeyedAsyncMutex::Lock turn = co_await _turns.lock(QString());
    ClientPtr client = co_await _supervisor->requireClient();
    for (bool retry = false;; retry = true) {
        std::exception_ptr failure;
        try {
            const auto lease = _supervisor->lease(client);
            if constexpr (std::is_void_v<T>) {
                co_await action(client);
                co_return;
            } else {
                co_return co_await action(client);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (retry) {
            co_await _settleRetry(failure);
            std::rethrow_exception(failure);
        }
        client = co_await _recover(client, failure);
    }
}
