/*
 * Sorts a caught exception by rethrowing it and matching its type, then its code, HTTP status or
 * message text. The predicates answer false for a kind they do not list, so an unknown failure
 * counts neither as retryable nor as the end of the login.
 */
#include "chat/ConnectionFailures.h"

#include "media/MediaTransferException.h"
#include "net/SocketException.h"
#include "net/TimeoutException.h"

namespace ConnectionFailures {

bool isSessionEndingCode(std::optional<int> code)
{
    // An error without a code does not end the session.
    return code && (*code == 3 || *code == 4 || *code == 5 || *code == 21 || *code == 22);
}

bool isSessionEnding(const std::exception_ptr &error)
{
    const auto protocol = protocolError(error);
    return protocol && isSessionEndingCode(protocol->code());
}

bool isRecoverable(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SocketException &) {
        return true;
    } catch (const TimeoutException &) {
        return true;
    } catch (const TalvoProtocolException &e) {
        // Checked before the text: an error with code 5 that says "Connection closed" ends the
        // session and must not count as recoverable.
        if (isSessionEndingCode(e.code())) {
            return false;
        }
        const QString &text = e.message();
        return text.contains(QLatin1String("Connection closed")) || text.contains(QLatin1String("Server closed"))
            || text.contains(QLatin1String("timed out"));
    } catch (...) {
        return false;
    }
}

bool isMediaRetryable(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MediaTransferException &e) {
        return e.statusCode() == 401;
    } catch (const SocketException &e) {
        // Lowercased so that "Connection reset by peer" matches; "Connection refused" does not,
        // though isRecoverable accepts any socket error.
        const QString text = e.message().toLower();
        return text.contains(QLatin1String("broken pipe")) || text.contains(QLatin1String("connection reset"))
            || text.contains(QLatin1String("connection closed"));
    } catch (...) {
        return false;
    }
}

std::optional<TalvoProtocolException> protocolError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TalvoProtocolException &e) {
        return e;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace ConnectionFailures
