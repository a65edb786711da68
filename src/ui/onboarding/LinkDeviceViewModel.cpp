/*
 * Runs device linking as two coroutines joined by timers. requestCode() obtains the pending link
 * and starts a countdown and a poll, and each tick schedules the next. _pending is what they
 * share: the poll tries to complete it, and the countdown clears it when its lifetime ends. After
 * each wait the coroutines check that the object still exists and the page is not closed before
 * they touch its state.
 */
#include "ui/onboarding/LinkDeviceViewModel.h"

#include "account/AuthService.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "protocol/TalvoProtocolException.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/shell/AppShellViewModel.h"
#include "ui/shell/ShellDependencies.h"

using namespace Qt::Literals::StringLiterals;

LinkDeviceViewModel::LinkDeviceViewModel(QObject *parent) : QObject(parent) {}

LinkDeviceViewModel::~LinkDeviceViewModel() = default;

void LinkDeviceViewModel::setShell(AppShellViewModel *shell)
{
    _shell = shell;
    Q_EMIT changed();
}

void LinkDeviceViewModel::requestCode()
{
    if (_requesting || _closed) {
        return;
    }
    _requesting = true;
    _errorText.clear();
    Q_EMIT changed();
    startDetached(_requestCode(), u"linkDevice.requestCode"_s);
}

QCoro::Task<> LinkDeviceViewModel::_requestCode()
{
    QPointer self(this);
    const AuthService &auth = *ShellDependencies::current().auth;
    std::optional<PendingDeviceLink> pending;
    std::exception_ptr failure;
    try {
        const QString label = co_await Onboarding::detectDeviceLabel();
        pending = co_await auth.requestDeviceLink(label, Onboarding::defaultServerConfig());
    } catch (...) {
        // Kept for later, so that success and failure both pass the check for a closed page first.
        failure = std::current_exception();
    }
    if (!self || !_shown()) {
        co_return;
    }
    if (failure) {
        _errorText = Onboarding::describeError(failure);
    } else {
        _pending = std::move(pending);
        _remainingSeconds = int(_pending->lifetimeSeconds);
        _startExpiryCountdown();
        _startPolling();
    }
    _requesting = false;
    Q_EMIT changed();
}

void LinkDeviceViewModel::_startExpiryCountdown()
{
    _countdown = Clock::instance().schedule(countdownPeriod, [this] { _countdownTick(); });
}

void LinkDeviceViewModel::_startPolling()
{
    _poll = Clock::instance().schedule(pollPeriod, [this] { _pollTick(); });
}

void LinkDeviceViewModel::_countdownTick()
{
    // With a lifetime of 60 seconds, ticks 1 to 59 schedule another and the 60th reaches 0, which
    // stops both timers and withdraws the code.
    --_remainingSeconds;
    if (_remainingSeconds > 0) {
        _startExpiryCountdown();
    } else {
        _stopTimers();
        _errorText = AppLocalizations::instance().linkCodeExpired();
        _pending.reset();
    }
    Q_EMIT changed();
}

void LinkDeviceViewModel::_pollTick()
{
    // Scheduled before the check, so a tick that finds an attempt still running is skipped without
    // ending the polling.
    _startPolling();
    if (!_checking && _pending) {
        _checking = true;
        Q_EMIT changed();
        startDetached(_checkApproval(), u"linkDevice.checkApproval"_s);
    }
}

void LinkDeviceViewModel::_stopTimers()
{
    _countdown.reset();
    _poll.reset();
}

QCoro::Task<> LinkDeviceViewModel::_checkApproval()
{
    QPointer self(this);
    const AuthService &auth = *ShellDependencies::current().auth;
    // Taken before the wait, because members cannot be read once the object is gone.
    const Onboarding::SessionReady ready = _sessionReady ? _sessionReady : Onboarding::sessionReadyOf(_shell);
    bool handedOver = false;
    try {
        AuthenticatedClientSession linked = co_await auth.completeDeviceLinkAuthenticated(*_pending);
        if (!self || !_shown()) {
            co_await Onboarding::dropConnection(std::move(linked.initialClient));
        } else {
            // Without this the countdown could run out during the handover and report an expired
            // code although the link is complete.
            _stopTimers();
            handedOver = true;
            co_await ready(std::move(linked.session), std::move(linked.initialClient));
            if (self && _shown()) {
                _closed = true;
                Q_EMIT closeRequested();
            }
        }
    } catch (const TalvoProtocolException &refused) {
        // While approval is pending the poll goes on and no error shows. Any other refusal ends
        // the polling but leaves the countdown alone.
        if (self && refused.code() != approvalPending) {
            _errorText = refused.message();
            _poll.reset();
        }
    } catch (...) {
        // A lost connection or a time-out: the next tick tries again. Once the shell had the login,
        // there is no next tick: its failure is shown.
        if (self && handedOver) {
            _errorText = Onboarding::describeError(std::current_exception());
        }
    }
    if (self) {
        // Cleared after success and failure alike, since _pollTick() starts no attempt while it is
        // set.
        _checking = false;
        Q_EMIT changed();
    }
}

void LinkDeviceViewModel::back()
{
    // Nothing sets this back to false, so requestCode() does nothing from here on and a running
    // coroutine sees the page as closed.
    _closed = true;
    _stopTimers();
    Q_EMIT closeRequested();
}
