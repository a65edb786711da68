#pragma once

#include <QString>

#include <exception>

// How the shell tells its start-up failures apart.
namespace BootstrapErrors {

// A socket error, a failed TLS handshake or a time-out: the server is not there.
bool isNetworkKind(const std::exception_ptr &error);

// The text a failed start-up shows: the "Server unavailable" text for network-kind failures, the
// error's own text otherwise.
QString mapBootstrapError(const std::exception_ptr &error);

} // namespace BootstrapErrors
