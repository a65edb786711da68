/*
 * Holds the recovery between a request's two attempts and the path for frames without reply. run
 * calls _recover after the first failure and _settleRetry after the second, both while it still
 * holds its turn, so later requests wait for the reconnect too.
 */
#include "chat/RequestQueue.h"

#include "chat/ConnectionFailures.h"
#include "platform/AsyncTask.h"

RequestQueue::RequestQueue(std::shared_ptr<ChatContext> context, std::shared_ptr<ConnectionSupervisor> supervisor)
    : _context(std::move(context)), _supervisor(std::move(supervisor))
{}

QCoro::Task<RequestQueue::ClientPtr> RequestQueue::_recover(ClientPtr used, std::exception_ptr failure)
{
    const auto self = shared_from_this();
    // Tested before recoverability, so a failure that is both ends the session and is not retried.
    if (ConnectionFailures::isSessionEnding(failure)) {
        co_await _supervisor->handleSessionInvalidated(failure);
        std::rethrow_exception(failure);
    }
    if (!ConnectionFailures::isRecoverable(failure)) {
        std::rethrow_exception(failure);
    }
    qCWarning(logChat).noquote() << logLine(
        QStringLiteral("socketRequestRecover"),
        {{QStringLiteral("error"), describeException(failure)}, _context->uinField()});
    _supervisor->dropBroken(used);
    // A failure from here on leaves run directly, since run calls _recover outside its try block;
    // the action is not tried again.
    co_await _supervisor->reconnectNow();
    co_return co_await _supervisor->requireClient();
}

QCoro::Task<> RequestQueue::_settleRetry(std::exception_ptr failure)
{
    // The retry's failure reaches the caller unchanged; a session-ending one still ends the session.
    if (ConnectionFailures::isSessionEnding(failure)) {
        co_await _supervisor->handleSessionInvalidated(failure);
    }
}

void RequestQueue::sendEvent(std::function<void(TalvoProtocolClient &)> send)
{
    startDetached(_sendEvent(shared_from_this(), std::move(send)), QStringLiteral("socketEvent"));
}

namespace {

// Wraps the plain call as a task, so that an exception from send surfaces where run awaits the
// action.
QCoro::Task<> sendNow(std::function<void(TalvoProtocolClient &)> send, std::shared_ptr<TalvoProtocolClient> client)
{
    send(*client);
    co_return;
}

} // namespace

QCoro::Task<> RequestQueue::_sendEvent(std::shared_ptr<RequestQueue> self,
                                       std::function<void(TalvoProtocolClient &)> send)
{
    // send is copied, not moved, for each attempt, because a retry calls this action a second
    // time.
    const Action<void> action = [send](ClientPtr client) { return sendNow(send, std::move(client)); };
    try {
        co_await self->run<void>(action);
    } catch (...) {
        // Nobody waits for a frame without reply.
    }
}
