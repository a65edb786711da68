/*
 * Sorts start-up failures into unreachable-server errors and the rest, and builds the text shown
 * for them. mapBootstrapError asks isNetworkKind first and needs serverName only for the network
 * kind. holdRetryShown is separate and only stretches a retry that ended too quickly.
 */
#include "ui/shell/BootstrapErrors.h"

#include "net/HandshakeException.h"
#include "net/SocketException.h"
#include "net/TimeoutException.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "ui/l10n/AppLocalizations.h"

bool BootstrapErrors::isNetworkKind(const std::exception_ptr &error)
{
    // Rethrowing is how the type behind the pointer is found, so error must hold an exception.
    try {
        std::rethrow_exception(error);
    } catch (const SocketException &) {
        return true;
    } catch (const HandshakeException &) {
        return true;
    } catch (const TimeoutException &) {
        return true;
    } catch (...) {
        return false;
    }
}

QString BootstrapErrors::serverName(const TalvoServerConfig &server)
{
    // A colon in the host marks an IPv6 address: ::1 with port 443 becomes [::1]:443.
    const QString host = server.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + server.host + QLatin1Char(']')
                                                                 : server.host;
    return host + QLatin1Char(':') + QString::number(server.port);
}

QString BootstrapErrors::mapBootstrapError(const std::exception_ptr &error, const TalvoServerConfig &server)
{
    return isNetworkKind(error) ? AppLocalizations::instance().serverUnreachable(serverName(server))
                                : describeException(error);
}

QCoro::Task<> BootstrapErrors::holdRetryShown(qint64 startedAtMs)
{
    // Started at 10000 and now 10400 leaves 1100 ms to wait; at 12000 the result is -500 and there
    // is no wait.
    const qint64 left = startedAtMs + retryShownAtLeast.count() - Clock::instance().nowMs();
    if (left > 0) {
        co_await Clock::instance().sleep(std::chrono::milliseconds(left));
    }
}
