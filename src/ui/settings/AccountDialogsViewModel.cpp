/*
 * Backs the account dialogs with session data read from the shell and with three detached
 * coroutines: sharing the kit, making an invite and deleting the account. The last two pass an
 * action to the current runner, which allows one at a time and reports failures; the kit share
 * bypasses the runner and reports its own. Session values are not cached here but read from the
 * shell on each call. Coroutines copy the pointers they need into locals before suspending,
 * because this object may go before they resume.
 */
#include "ui/settings/AccountDialogsViewModel.h"

#include "account/RecoveryKit.h"
#include "account/RecoveryKitService.h"
#include "account/RegistrationInvite.h"
#include "platform/AsyncTask.h"
#include "platform/FormatException.h"
#include "platform/Log.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/onboarding/OnboardingSupport.h"
#include "ui/settings/SaveDialogShareSheet.h"
#include "ui/shell/AppShellViewModel.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;

AccountDialogsViewModel::AccountDialogsViewModel(QObject *parent)
    : QObject(parent), _runner(&_ownRunner), _clipboard(std::make_shared<QtTextClipboard>())
{
    // The sheet has shared ownership and can outlive this object, so its callback holds a guarded
    // pointer and answers with no path once the object is gone.
    _shareSheet = std::make_shared<SaveDialogShareSheet>(
        [self = QPointer(this)](QString suggestedName) -> QCoro::Task<std::optional<QString>> {
            if (!self) {
                co_return std::nullopt;
            }
            const QStringList filters{u"(*.json)"_s};
            co_return co_await self->_fileDialog.ask(filters, suggestedName);
        });
    // Only the own runner's notices are passed on. A runner given through setRunner emits its
    // notices itself, so whoever supplies it has to listen there.
    connect(&_ownRunner, &AccountActionRunner::notice, this, &AccountDialogsViewModel::notice);
}

AccountDialogsViewModel::~AccountDialogsViewModel() = default;

void AccountDialogsViewModel::setShell(AppShellViewModel *shell)
{
    // Without this the former shell would go on triggering changed here.
    if (_shell) {
        disconnect(_shell, nullptr, this, nullptr);
    }
    _shell = shell;
    if (_shell) {
        connect(_shell, &AppShellViewModel::changed, this, &AccountDialogsViewModel::changed);
    }
    Q_EMIT changed();
}

void AccountDialogsViewModel::setRunner(AccountActionRunner *runner)
{
    // Null brings back the own runner, so runner() does not become null by this call.
    _runner = runner ? runner : &_ownRunner;
    Q_EMIT changed();
}

QString AccountDialogsViewModel::recoverySecret() const
{
    const auto session = _shell ? _shell->session() : std::nullopt;
    return session && session->recoverySecret ? *session->recoverySecret : QString();
}

QString AccountDialogsViewModel::uin() const
{
    // Without a session this is empty, and contactCode is then just its prefix.
    const auto session = _shell ? _shell->session() : std::nullopt;
    return session ? session->uin : QString();
}

void AccountDialogsViewModel::copySecret()
{
    _clipboard->setText(recoverySecret());
    Q_EMIT notice(AppLocalizations::instance().secretCopied());
}

void AccountDialogsViewModel::shareRecoveryKit()
{
    startDetached(_shareRecoveryKit(), u"accountDialogs.shareRecoveryKit"_s);
}

QCoro::Task<> AccountDialogsViewModel::_shareRecoveryKit()
{
    QPointer self(this);
    // The local copy keeps the sheet alive through the share, even if setShareSheet replaces it or
    // this object goes.
    const std::shared_ptr<ShareSheet> sheet = _shareSheet;
    const auto session = _shell ? _shell->session() : std::nullopt;
    std::optional<QString> failure;
    // Declared outside the try so that the removal below knows the path when shareFile throws. It
    // stays empty if the failure came before writeShareFile returned.
    QString written;
    try {
        if (!session) {
            // Thrown to reach the handler below, so a missing session gets the same text as other
            // format failures: noRecoverySecret.
            throw FormatException(u"No signed-in account."_s);
        }
        const RecoveryKit kit = RecoveryKit::fromSession(*session);
        written = co_await RecoveryKitService::instance().writeShareFile(kit);
        co_await sheet->shareFile(written, kit.toShareText());
    } catch (const FormatException &) {
        failure = AppLocalizations::instance().noRecoverySecret();
    } catch (...) {
        failure = AccountActionRunner::describeError(std::current_exception());
    }
    // The kit holds the secret in the clear: it goes as soon as the share ended, however it ended.
    if (!written.isEmpty() && QFile::exists(written) && !QFile::remove(written)) {
        qWarning("could not delete a shared recovery kit");
    }
    // The file removal above uses locals only and runs even when this object is gone; the notice
    // needs it alive. Success is silent.
    if (self && failure) {
        Q_EMIT notice(*failure);
    }
}

void AccountDialogsViewModel::createInvite()
{
    startDetached(_createInvite(), u"accountDialogs.createInvite"_s);
}

QCoro::Task<> AccountDialogsViewModel::_createInvite()
{
    QPointer self(this);
    QPointer<AppShellViewModel> shell = _shell;
    const QPointer<AccountActionRunner> runner = _runner;
    if (!runner || !shell) {
        co_return;
    }
    // An action returns no value, so the invite travels through this shared slot. It stays empty
    // when the runner refuses, the action fails or the shell has gone.
    const auto invite = std::make_shared<std::optional<RegistrationInvite>>();
    // The action in a local: GCC 12 mishandles a closure made inside a co_await expression.
    AccountActionRunner::Action action = [shell, invite]() -> QCoro::Task<> {
        if (shell) {
            invite->emplace(co_await shell->createInvite());
        }
    };
    co_await runner->run(std::move(action));
    // The slot is tested rather than the result of run, which is also true when the action found
    // no shell and made nothing.
    if (self && *invite) {
        Q_EMIT inviteReady((*invite)->pin, Onboarding::formatTimer((*invite)->lifetimeSeconds));
    }
}

bool AccountDialogsViewModel::confirms(const QString &typed) const
{
    // The comparison is case-sensitive and trims nothing: a trailing space is enough to fail it.
    return typed == AppLocalizations::instance().confirmationWord();
}

void AccountDialogsViewModel::deleteAccount()
{
    startDetached(_deleteAccount(), u"accountDialogs.deleteAccount"_s);
}

// The typed word is not checked here, so the caller has to ask confirms first. After the await no
// member is touched, which is why no guard on this object is kept.
QCoro::Task<> AccountDialogsViewModel::_deleteAccount()
{
    const QPointer<AppShellViewModel> shell = _shell;
    const QPointer<AccountActionRunner> runner = _runner;
    if (!runner || !shell) {
        co_return;
    }
    AccountActionRunner::Action action = [shell]() -> QCoro::Task<> {
        if (shell) {
            co_await shell->executeOblivion();
        }
    };
    co_await runner->run(std::move(action));
}
