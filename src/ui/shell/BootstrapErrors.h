#pragma once

#include "protocol/TalvoServerConfig.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <exception>

// How the shell tells its start-up failures apart.
namespace BootstrapErrors {

// A socket error, a failed TLS handshake or a time-out: the server is not there.
bool isNetworkKind(const std::exception_ptr &error);

// "host:port", with an IPv6 address in brackets: how the texts name a server.
QString serverName(const TalvoServerConfig &server);

// The text a failed start-up shows: that the named server cannot be reached for network-kind
// failures, the error's own text otherwise.
QString mapBootstrapError(const std::exception_ptr &error, const TalvoServerConfig &server);

// A try the user asked for ("Retry") shows its progress at least this long, also when the server
// refuses at once: a failure that came back within a blink would look as if nothing was tried.
inline constexpr std::chrono::milliseconds retryShownAtLeast{1500};
// Waits for what is left of retryShownAtLeast since startedAtMs (the clock's milliseconds).
QCoro::Task<> holdRetryShown(qint64 startedAtMs);

} // namespace BootstrapErrors
