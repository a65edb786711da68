/*
 * Drives the signed-out screen from a few fields and flags, with a single changed signal that
 * makes the bound properties be read again. Preparation fetches a device label and the
 * registration mode in a detached coroutine; the mode then decides which view shows and whether
 * creating an account needs a PIN. Both coroutines hold a guarded pointer and, after a wait, touch
 * members only once it shows that the object still exists.
 */
#include "ui/onboarding/OnboardingViewModel.h"

#include "account/AuthService.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/shell/BootstrapErrors.h"
#include "ui/shell/ShellDependencies.h"

using namespace Qt::Literals::StringLiterals;

OnboardingViewModel::OnboardingViewModel(QObject *parent)
    : QObject(parent), _deviceLabel(Onboarding::fallbackDeviceLabel())
{
}

OnboardingViewModel::~OnboardingViewModel() = default;

void OnboardingViewModel::setShell(AppShellViewModel *shell)
{
    _shell = shell;
    Q_EMIT changed();
}

void OnboardingViewModel::setEntryReason(AppShellViewModel::EntryReason reason)
{
    _entryReason = reason;
    Q_EMIT changed();
}

void OnboardingViewModel::setEntryMessage(const QString &message)
{
    _entryMessage = message;
    Q_EMIT changed();
}

// The checks run in order of precedence: loading hides everything else, a missing mode then counts
// as an error, and the session notice shows only once a mode is known. With SessionLost and a
// closed server the view goes from Loading to SessionLost, and to Closed after focusInvitePin().
OnboardingViewModel::View OnboardingViewModel::view() const
{
    if (_loading) {
        return View::Loading;
    }
    if (!_mode) {
        return View::Error;
    }
    if (_entryReason == AppShellViewModel::EntryReason::SessionLost && !_noticeDismissed) {
        return View::SessionLost;
    }
    return *_mode == ServerRegistrationMode::closed ? View::Closed : View::Open;
}

void OnboardingViewModel::setInvitePin(const QString &typed)
{
    const QString kept = Onboarding::keepCodeCharacters(typed);
    if (kept != _invitePin) {
        _invitePin = kept;
    }
    // Always announced, so that a field holding a refused character shows the kept text again.
    Q_EMIT changed();
}

void OnboardingViewModel::start()
{
    startDetached(_prepare(true), u"onboarding.prepare"_s);
}

void OnboardingViewModel::retry()
{
    startDetached(_prepare(false), u"onboarding.prepare"_s);
}

QCoro::Task<> OnboardingViewModel::_prepare(bool keepEntryMessage)
{
    QPointer self(this);
    // The first look keeps the entry message; a later one is the user's Retry.
    const bool retry = !keepEntryMessage;
    const qint64 started = Clock::instance().nowMs();
    _loading = true;
    _errorText = keepEntryMessage ? _entryMessage.trimmed() : QString();
    Q_EMIT changed();
    const AuthService &auth = *ShellDependencies::current().auth;
    std::optional<ServerRegistrationMode> mode;
    QString label;
    std::exception_ptr failure;
    // A catch handler may not contain co_await, so the exception is kept and dealt with below. If
    // either call throws, mode stays empty, which view() turns into Error.
    try {
        label = co_await Onboarding::detectDeviceLabel();
        mode = co_await auth.getRegistrationMode(Onboarding::defaultServerConfig());
    } catch (...) {
        failure = std::current_exception();
    }
    // This wait comes before the check of self and uses only locals, because the object may also
    // vanish while it lasts.
    if (failure && retry) {
        co_await BootstrapErrors::holdRetryShown(started);
    }
    if (!self) {
        co_return;
    }
    _loading = false;
    _mode = mode;
    // On success the error text is left alone, so an entry message stays visible; a failure
    // replaces it.
    if (failure) {
        _errorText = Onboarding::describeError(failure);
    } else {
        _deviceLabel = label;
    }
    Q_EMIT changed();
}

void OnboardingViewModel::focusInvitePin()
{
    _noticeDismissed = true;
    _errorText.clear();
    Q_EMIT changed();
}

void OnboardingViewModel::createAccount()
{
    if (_busy || !_mode) {
        return;
    }
    // Stays without a value unless the server is closed, so a PIN typed earlier is not passed to
    // an open one.
    std::optional<QString> pin;
    if (*_mode == ServerRegistrationMode::closed) {
        // Sent as typed, blanks and hyphens included: the server reads the PIN its own way.
        pin = _invitePin.trimmed();
        if (pin->isEmpty()) {
            _errorText = AppLocalizations::instance().enterInvitePin();
            Q_EMIT changed();
            return;
        }
    }
    // Set before the coroutine starts, so that a second call made meanwhile returns at the guard
    // above.
    _busy = true;
    _errorText.clear();
    Q_EMIT changed();
    startDetached(_createAccount(std::move(pin)), u"onboarding.createAccount"_s);
}

Onboarding::SessionReady OnboardingViewModel::_ready() const
{
    return _sessionReady ? _sessionReady : Onboarding::sessionReadyOf(_shell);
}

QCoro::Task<> OnboardingViewModel::_createAccount(std::optional<QString> pin)
{
    QPointer self(this);
    const AuthService &auth = *ShellDependencies::current().auth;
    // Resolved before the first wait, as the members it is read from may be gone when the server
    // answers.
    const Onboarding::SessionReady ready = _ready();
    std::exception_ptr failure;
    try {
        AuthenticatedClientSession created =
            co_await auth.createAccountAuthenticated(_deviceLabel, std::move(pin), Onboarding::defaultServerConfig());
        if (!self) {
            co_await Onboarding::dropConnection(std::move(created.initialClient));
            co_return;
        }
        co_await ready(std::move(created.session), std::move(created.initialClient));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        _errorText = Onboarding::describeError(failure);
    }
    _busy = false;
    Q_EMIT changed();
}
