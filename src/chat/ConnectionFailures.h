#pragma once

#include "protocol/TalvoProtocolException.h"

#include <exception>
#include <optional>

// How the chat service sorts a failed exchange with the server.
namespace ConnectionFailures {

// The login is no longer valid (codes 3, 4, 5, 21 and 22; a revoking goodbye arrives as 5).
bool isSessionEnding(const std::exception_ptr &error);
bool isSessionEndingCode(std::optional<int> code);

// The connection broke under the exchange: a socket error, or a protocol error that does not end
// the session and says "Connection closed", "Server closed" or "timed out". Worth one retry on a
// new connection.
bool isRecoverable(const std::exception_ptr &error);

// A media transfer worth repeating after a reconnect: HTTP 401 (the access token was refreshed
// since), or a socket error that says the connection broke mid-transfer.
bool isMediaRetryable(const std::exception_ptr &error);

// The protocol error inside, if the error is one.
std::optional<TalvoProtocolException> protocolError(const std::exception_ptr &error);

} // namespace ConnectionFailures
