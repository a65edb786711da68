#include "ui/shell/BootstrapErrors.h"

#include "net/HandshakeException.h"
#include "net/SocketException.h"
#include "net/TimeoutException.h"
#include "platform/AsyncTask.h"
#include "ui/l10n/AppLocalizations.h"

bool BootstrapErrors::isNetworkKind(const std::exception_ptr &error)
{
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

QString BootstrapErrors::mapBootstrapError(const std::exception_ptr &error)
{
    return isNetworkKind(error) ? AppLocalizations::instance().serverUnavailable() : describeException(error);
}
