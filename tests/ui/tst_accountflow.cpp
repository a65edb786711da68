#include "OnboardingWorld.h"
#include "account/RecoveryKit.h"
#include "account/SessionStore.h"
#include "platform/PrivateFile.h"
#include "protocol/TalvoProtocolException.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/onboarding/LinkDeviceViewModel.h"
#include "ui/onboarding/OnboardingViewModel.h"
#include "ui/onboarding/RecoveryViewModel.h"
#include "ui/settings/AccountDialogsViewModel.h"
#include "ui/settings/LinkedDevicesViewModel.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using View = AppShellViewModel::View;

namespace {

// The user saves the shared kit somewhere of their own, as the save dialog does.
class SavingShareSheet final : public ShareSheet
{
public:
    explicit SavingShareSheet(QString target) : target(std::move(target)) {}
    QCoro::Task<> shareFile(QString path, QString) override
    {
        sharedPath = path;
        QFile source(path);
        if (source.open(QIODevice::ReadOnly)) {
            PrivateFile::write(target, source.readAll());
        }
        co_return;
    }
    QString target;
    QString sharedPath;
};

} // namespace

// Two devices' ways in and the account actions between them, against the development server,
// through the view-models the screens use.
class TestAccountFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void anAccountsLifeFromCreationToOblivion()
    {
        OnboardingWorld world;
        devserver::DevServer &server = world.network().server();
        AppLocalizations &texts = AppLocalizations::instance();
        // Logins expire soon, so that the approval below has to refresh first.
        server.store().accounts().setAccessTokenLifetime(10min);

        // An open server: onboarding creates the account and the shell shows home.
        AppShellViewModel &shell = world.startShell();
        QVERIFY(world.waitForView(View::Onboarding));
        OnboardingViewModel onboarding;
        onboarding.setShell(&shell);
        onboarding.start();
        QTRY_COMPARE_WITH_TIMEOUT(onboarding.view(), OnboardingViewModel::View::Open, 30'000);
        onboarding.createAccount();
        QVERIFY(world.waitForView(View::Home));
        const AccountSession first = *shell.session();
        QCOMPARE(world.savedLogin(), std::optional<AccountSession>(first));

        // Registration closes; the invite dialog's action makes a guest PIN.
        server.setRegistrationMode(ServerRegistrationMode::closed);
        AccountDialogsViewModel dialogs;
        dialogs.setShell(&shell);
        QString pin;
        connect(&dialogs, &AccountDialogsViewModel::inviteReady, this, [&](const QString &made) { pin = made; });
        dialogs.createInvite();
        QTRY_VERIFY_WITH_TIMEOUT(!pin.isEmpty(), 30'000);

        // A second device: refused without a PIN (nothing sent), refused with a wrong one, then in.
        OnboardingViewModel guest;
        guest.setSessionReady(world.sessionSink());
        guest.start();
        QTRY_COMPARE_WITH_TIMEOUT(guest.view(), OnboardingViewModel::View::Closed, 30'000);
        const int beforeBlank = world.authRequests();
        guest.createAccount();
        QCOMPARE(guest.errorText(), texts.enterInvitePin());
        QCOMPARE(world.authRequests(), beforeBlank);
        guest.setInvitePin(pin == QStringLiteral("999999") ? QStringLiteral("111111") : QStringLiteral("999999"));
        guest.createAccount();
        QTRY_VERIFY_WITH_TIMEOUT(!guest.busy(), 30'000);
        QCOMPARE(guest.errorText(), texts.oneTimeCodeInvalid());
        guest.setInvitePin(pin.left(3) + QStringLiteral(" - ") + pin.mid(3));
        guest.createAccount();
        QTRY_COMPARE_WITH_TIMEOUT(world.received.size(), 1, 30'000);
        QVERIFY(world.received.first().uin != first.uin);

        // A new device asks for a code; the first device approves it with an expired access token,
        // so the approval refreshes the login, which reaches the disk at once.
        world.clock().advance(11min);
        ShellFixture::settle();
        LinkDeviceViewModel linking;
        linking.setSessionReady(world.sessionSink());
        linking.requestCode();
        QTRY_VERIFY_WITH_TIMEOUT(linking.hasCode(), 30'000);
        LinkedDevicesViewModel devices;
        devices.setShell(&shell);
        QStringList notices;
        connect(&devices, &LinkedDevicesViewModel::notice, this, [&](const QString &text) { notices.append(text); });
        devices.approve(QStringLiteral(" ") + linking.linkCode() + QStringLiteral(" "));
        QTRY_COMPARE_WITH_TIMEOUT(notices, QStringList{texts.deviceApproved()}, 30'000);
        const std::optional<AccountSession> afterApproval = world.savedLogin();
        QVERIFY(afterApproval);
        QVERIFY(afterApproval->refreshToken != first.refreshToken);
        QCOMPARE(shell.session()->refreshToken, afterApproval->refreshToken);
        world.clock().advance(3s);
        QTRY_COMPARE_WITH_TIMEOUT(world.received.size(), 2, 30'000);
        const AccountSession linked = world.received.last();
        QCOMPARE(linked.uin, first.uin);

        // The secret dialog shares a kit; the recovery screen imports the saved copy and recovers.
        QTemporaryDir saved;
        const auto sheet = std::make_shared<SavingShareSheet>(saved.filePath(QStringLiteral("my-kit.json")));
        dialogs.setShareSheet(sheet);
        dialogs.shareRecoveryKit();
        QTRY_VERIFY(QFile::exists(sheet->target));
        QTRY_VERIFY(!QFile::exists(sheet->sharedPath));
        RecoveryViewModel recovery;
        recovery.setSessionReady(world.sessionSink());
        const QString kitPath = sheet->target;
        recovery.setFilePicker([kitPath](QStringList) -> QCoro::Task<std::optional<QString>> { co_return kitPath; });
        recovery.importKit();
        QTRY_VERIFY(!recovery.importing());
        QCOMPARE(recovery.uin(), first.uin);
        recovery.submit();
        QTRY_COMPARE_WITH_TIMEOUT(world.received.size(), 3, 30'000);
        QCOMPARE(world.received.last().uin, first.uin);

        // The first device revokes the linked one, which can no longer sign in.
        notices.clear();
        devices.revoke(linked.deviceId);
        QTRY_COMPARE_WITH_TIMEOUT(notices, QStringList{texts.deviceRevoked()}, 30'000);
        QVERIFY_THROWS_EXCEPTION(TalvoProtocolException, TestAsync::run(world.network().auth().connectAuthenticated(linked)));

        // The delete dialog with the exact word deletes the account; onboarding shows again.
        QVERIFY(!dialogs.confirms(QStringLiteral("delete")));
        QVERIFY(dialogs.confirms(texts.confirmationWord()));
        dialogs.deleteAccount();
        QVERIFY(world.waitForView(View::Onboarding));
        QCOMPARE(world.savedLogin(), std::nullopt);
        QVERIFY_THROWS_EXCEPTION(TalvoProtocolException,
                                 TestAsync::run(world.network().auth().connectAuthenticated(*afterApproval)));
    }
};

TALVO_TEST_MAIN(TestAccountFlow)
#include "tst_accountflow.moc"
