#pragma once

#include "chat/ChatContext.h"
#include "chat/ConnectionFailures.h"
#include "chat/ConnectionSupervisor.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// Every media transfer of the chat service runs here, beside the request queue: with the current
// login and the media address the current connection announced. A transfer answered with HTTP 401
// (the access token has been refreshed since) or cut off by a broken connection is run once more
// after a reconnect, with the login as it then is; any other failure, a failed reconnect or a
// failed second attempt goes to the caller.
class MediaRequestRunner : public std::enable_shared_from_this<MediaRequestRunner>
{
public:
    template<typename T>
    using Transfer = std::function<QCoro::Task<T>(AccountSession session, std::optional<QString> mediaBaseUrl)>;

    MediaRequestRunner(std::shared_ptr<ChatContext> context, std::shared_ptr<ConnectionSupervisor> supervisor);

    template<typename T>
    QCoro::Task<T> run(Transfer<T> transfer);

private:
    std::shared_ptr<ChatContext> _context;
    std::shared_ptr<ConnectionSupervisor> _supervisor;
};

template<typename T>
QCoro::Task<T> MediaRequestRunner::run(Transfer<T> transfer)
{
    const auto self = shared_from_this();
    std::shared_ptr<TalvoProtocolClient> client = co_await _supervisor->requireClient();
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await transfer(_context->session(), client->mediaBaseUrl());
            co_return;
        } else {
            co_return co_await transfer(_context->session(), client->mediaBaseUrl());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    _context->ensureActive();
    if (!ConnectionFailures::isMediaRetryable(failure)) {
        std::rethrow_exception(failure);
    }
    co_await _supervisor->reconnectNow();
    client = co_await _supervisor->requireClient();
    if constexpr (std::is_void_v<T>) {
        co_await transfer(_context->session(), client->mediaBaseUrl());
    } else {
        co_return co_await transfer(_context->session(), client->mediaBaseUrl());
    }
}
