/*
 * Runs one asynchronous account action at a time and turns an exception from it into a notice
 * text. Failures do not leave run as exceptions: its caller sees only the bool.
 */
#include "ui/settings/AccountActionRunner.h"

#include "platform/AsyncTask.h"
#include "protocol/TalvoProtocolException.h"
#include "ui/l10n/AppLocalizations.h"

#include <QPointer>

namespace {

constexpr int invalidOneTimeCode = 21;
constexpr int tooManyPinAttempts = 7;

} // namespace

AccountActionRunner::AccountActionRunner(QObject *parent) : QObject(parent) {}

QCoro::Task<bool> AccountActionRunner::run(Action action)
{
    // A call during a running action is refused at once, not queued, and emits nothing.
    if (_busy) {
        co_return false;
    }
    QPointer self(this);
    _busy = true;
    Q_EMIT busyChanged();
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    // The runner may be destroyed while the action is suspended; from then on only locals may be
    // used.
    if (!self) {
        co_return !failure;
    }
    // The notice goes out while busy is still set, so a slot calling run directly from it is
    // refused.
    if (failure) {
        Q_EMIT notice(describeError(failure));
    }
    _busy = false;
    Q_EMIT busyChanged();
    co_return !failure;
}

QString AccountActionRunner::describeError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TalvoProtocolException &protocol) {
        if (protocol.code() == invalidOneTimeCode) {
            return AppLocalizations::instance().oneTimeCodeInvalid();
        }
        if (protocol.code() == tooManyPinAttempts) {
            return AppLocalizations::instance().tooManyPinAttempts();
        }
        return protocol.message();
    } catch (...) {
        return describeException(error);
    }
}
