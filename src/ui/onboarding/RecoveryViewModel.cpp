/*
 * Restores an account from a UIN and a recovery secret, which are either typed or filled in by an
 * imported kit. Input is validated before anything is sent, then a detached coroutine signs in and
 * hands the session over. The closed flag is shared by both coroutines: once it is set, a late
 * recovery result is dropped and a late kit ignored, and nothing here resets it.
 */
#include "ui/onboarding/RecoveryViewModel.h"

#include "account/AuthService.h"
#include "platform/AsyncTask.h"
#include "platform/FileSystemException.h"
#include "platform/FormatException.h"
#include "platform/StateError.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/shell/AppShellViewModel.h"
#include "ui/shell/ShellDependencies.h"

using namespace Qt::Literals::StringLiterals;

RecoveryViewModel::RecoveryViewModel(QObject *parent)
    : QObject(parent), _server(Onboarding::defaultServerConfig())
{
}

RecoveryViewModel::~RecoveryViewModel() = default;

void RecoveryViewModel::setShell(AppShellViewModel *shell)
{
    _shell = shell;
    Q_EMIT changed();
}

void RecoveryViewModel::setUin(const QString &uin)
{
    _uin = uin;
    Q_EMIT changed();
}

void RecoveryViewModel::setRecoverySecret(const QString &secret)
{
    _recoverySecret = secret;
    Q_EMIT changed();
}

QString RecoveryViewModel::serverText() const
{
    return u"%1:%2"_s.arg(_server.host).arg(_server.port);
}

// The digit loop is needed because toLongLong() alone would also take a sign, so "+5" is refused
// here. " 007 " gives 7, while "0" fails the lower bound and 9223372036854775808 overflows and
// clears ok; both give no value.
std::optional<qint64> RecoveryViewModel::parseUin(const QString &typed)
{
    const QString digits = typed.trimmed();
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, 10);
    if (!ok || value < 1) {
        return std::nullopt;
    }
    return value;
}

void RecoveryViewModel::submit()
{
    if (_busy) {
        return;
    }
    const std::optional<qint64> uin = parseUin(_uin);
    const QString secret = _recoverySecret.trimmed();
    if (!uin) {
        _errorText = AppLocalizations::instance().enterUin();
        Q_EMIT changed();
        return;
    }
    if (secret.isEmpty()) {
        _errorText = AppLocalizations::instance().enterRecoverySecret();
        Q_EMIT changed();
        return;
    }
    _busy = true;
    _errorText.clear();
    Q_EMIT changed();
    startDetached(_recover(*uin, secret), u"recovery.submit"_s);
}

QCoro::Task<> RecoveryViewModel::_recover(qint64 uin, QString secret)
{
    QPointer self(this);
    const AuthService &auth = *ShellDependencies::current().auth;
    const Onboarding::SessionReady ready = _sessionReady ? _sessionReady : Onboarding::sessionReadyOf(_shell);
    // A copy, so that an error names the server this attempt went to even if an imported kit
    // changes _server during the wait.
    const TalvoServerConfig server = _server;
    std::exception_ptr failure;
    try {
        const QString label = co_await Onboarding::detectDeviceLabel();
        AuthenticatedClientSession recovered =
            co_await auth.recoverAccountAuthenticated(label, std::move(secret), server, uin);
        // back() does not cancel a running recovery; it only sets _closed, and the login that
        // still arrives is discarded here.
        if (!self || _closed) {
            co_await Onboarding::dropConnection(std::move(recovered.initialClient));
            co_return;
        }
        co_await ready(std::move(recovered.session), std::move(recovered.initialClient));
        if (self && !_closed) {
            // Set before the signal, so that a kit import still waiting gives up instead of
            // filling in a finished page.
            _closed = true;
            Q_EMIT closeRequested();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked again because the handover is another wait and a receiver of closeRequested() may
    // have destroyed the page.
    if (!self) {
        co_return;
    }
    if (failure) {
        _errorText = Onboarding::describeError(failure, server);
    }
    _busy = false;
    Q_EMIT changed();
}

void RecoveryViewModel::importKit()
{
    if (_busy || _importing) {
        return;
    }
    _importing = true;
    _errorText.clear();
    Q_EMIT changed();
    startDetached(_importKit(), u"recovery.importKit"_s);
}

QCoro::Task<> RecoveryViewModel::_importKit()
{
    QPointer self(this);
    RecoveryKitService &kits = RecoveryKitService::instance();
    if (_filePicker) {
        kits.setFilePicker(_filePicker);
    } else {
        // The service is shared and keeps the picker it is given, so the lambda holds a guarded
        // pointer and reports no file once the page is gone. The extensions become one filter
        // entry: "a" and "b" give "*.a *.b".
        kits.setFilePicker([self](QStringList extensions) -> QCoro::Task<std::optional<QString>> {
            if (!self) {
                co_return std::nullopt;
            }
            QStringList filters;
            for (const QString &extension : std::as_const(extensions)) {
                filters.append(u"*."_s + extension);
            }
            const QStringList nameFilters{filters.join(u' ')};
            co_return co_await self->_fileDialog.ask(nameFilters);
        });
    }
    std::optional<RecoveryKit> kit;
    std::optional<QString> error;
    try {
        kit = co_await kits.pickRecoveryKit();
    } catch (const FormatException &) {
        error = AppLocalizations::instance().invalidRecoveryKit();
    } catch (const StateError &) {
        // The file dialog itself failed: nothing to tell.
    } catch (...) {
        error = Onboarding::describeError(std::current_exception());
    }
    if (!self || _closed) {
        co_return;
    }
    // The three values change together. Editing the fields afterwards leaves _server as the kit
    // set it. With neither kit nor error, the fields stay as they were.
    if (kit) {
        _uin = kit->uin;
        _recoverySecret = kit->recoverySecret;
        _server = kit->server();
        Q_EMIT notice(AppLocalizations::instance().recoveryKitLoaded());
    }
    if (error) {
        _errorText = *error;
    }
    _importing = false;
    Q_EMIT changed();
}

void RecoveryViewModel::back()
{
    _closed = true;
    Q_EMIT closeRequested();
}
