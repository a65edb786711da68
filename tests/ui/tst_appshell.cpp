/*
 * Drives the app shell from start to a settled view and checks what it shows, saves and deletes on
 * the way. Each test prepares the profile, the test server or the automation runners through the
 * fixture, then starts the shell and waits for the view it should reach. The order matters because
 * the shell reads what was prepared once it runs. Retry delays follow a fake clock that stands
 * still until a test advances it, while replies from the loopback server arrive in real time, so
 * tests mix clock steps with polling.
 */
#include "account/RegistrationInvite.h"
#include "account/SessionStore.h"
#include "chat/ChatService.h"
#include "db/LocalDatabase.h"
#include "protocol/CallRequests.h"
#include "protocol/DeviceRequests.h"
#include "protocol/RequestType.h"
#include "settings/StoragePaths.h"
#include "chat/ChatContext.h"
#include "chat/ChatCore.h"
#include "chat/ServerSync.h"
#include "NavigatorWindow.h"
#include "ShellFixture.h"
#include "support/ChatTestNetwork.h"
#include "support/LogCapture.h"
#include "support/FakeChatEngines.h"
#include "support/FakeClock.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/crash/CrashReportingService.h"
#include "media/MediaService.h"
#include "media/SoundService.h"
#include "platform/AsyncTask.h"
#include "platform/FormatException.h"
#include "ui/shell/AppNavigator.h"
#include "ui/shell/AppShellViewModel.h"
#include "ui/shell/BootstrapErrors.h"
#include "ui/shell/ViewRegistry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;
using View = AppShellViewModel::View;

namespace {

// A runner that provisions through the test network, or fails, and records what the shell did.
class FakeAutomation final : public DesktopAutomationController
{
public:
    // Keeps a reference only, so the network has to outlive the runner. The fixture that owns it
    // is reset in cleanup(), after the test function has returned.
    explicit FakeAutomation(ChatTestNetwork &network) : _network(network) {}

    // Being a coroutine, it hands a thrown error to whoever awaits the task, not to the caller
    // that creates it. The count goes up before the failure check, so a failed call is counted
    // too.
    QCoro::Task<AccountSession> provisionSession() override
    {
        ++provisions;
        if (failProvisioning) {
            throw FormatException(QStringLiteral("seed manifest unreadable"));
        }
        const AuthenticatedClientSession signedIn = co_await _network.auth().createAccountAuthenticated(
            QStringLiteral("Automation"), std::nullopt, _network.server().endpoint());
        // The connection made while creating the account is closed here, which leaves the shell to
        // open its own from the returned session.
        co_await signedIn.initialClient->close();
        co_return signedIn.session;
    }
    QCoro::Task<> attach(std::shared_ptr<ChatService> chat, AccountSession session) override
    {
        // Stores the bare pointer for identity checks and takes no share in the service, so
        // compare it only while the shell still holds that chat.
        attached.append({chat.get(), session.uin});
        co_return;
    }
    void reportBootstrapFailure(std::exception_ptr error) override { failures.append(describeException(error)); }

    bool failProvisioning = false;
    int provisions = 0;
    QList<std::pair<ChatService *, QString>> attached;
    QStringList failures;

private:
    ChatTestNetwork &_network;
};

// A loopback port on which nothing listens.
int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    // The system picks the port for the probe, and the probe stops listening when it is destroyed
    // on return. The number is therefore free, and a connection to it is refused at once instead
    // of hanging.
    return probe.serverPort();
}

} // namespace

// Qt Test runs each private slot as a test, except that init() and cleanup() wrap every test and
// every data row, and a slot ending in _data supplies the rows for its namesake. A fresh fixture
// each time means no login, database or server state carries over.
class TestAppShell : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellFixture> _world;

private Q_SLOTS:
    void init() { _world = std::make_unique<ShellFixture>(); }
    void cleanup() { _world.reset(); }

    void aFirstStartShowsOnboarding()
    {
        // Nothing was saved beforehand, so the shell has no login to restore and no reason to
        // explain why the user is signed out.
        _world->startShell();
        QVERIFY(_world->waitForView(View::Onboarding));
        QCOMPARE(_world->shell().entryReason(), AppShellViewModel::EntryReason::None);
        QVERIFY(!_world->shell().chat());
    }

    void aSavedLoginIsRestoredUpToTheHomeScreen()
    {
        // The account has to exist and its login has to be on disk before the shell starts,
        // otherwise the start would end in onboarding.
        const AccountSession saved = _world->savedAccount();
        AppShellViewModel &shell = _world->startShell();
        // Checked straight after the start, before the event loop has run: the restoring view is
        // set synchronously, and waitForView() then lets the restore go on.
        QCOMPARE(shell.view(), View::Restoring);
        QCOMPARE(shell.statusText(), QStringLiteral("Restoring your saved session..."));
        QVERIFY(_world->waitForView(View::Home));
        QVERIFY(shell.chat());
        QCOMPARE(shell.chatHandle()->uin(), saved.uin);
        QVERIFY(QFile::exists(LocalDatabase::databasePath(_world->dataRoot())));
        QCOMPARE(_world->savedLogin()->uin, saved.uin);
    }

    // The two rows separate a login that cannot be read from one that was read and makes no sense.
    // The first may be readable later, so it is kept and Retry is offered; the second can never
    // work, so it is deleted and the user signs in anew.
    void anUnreadableSavedLoginStaysUnlessItsContentIsUnusable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("kept");
        QTest::newRow("not a file") << "folder" << true;
        QTest::newRow("not a login") << "object" << false;
    }
    void anUnreadableSavedLoginStaysUnlessItsContentIsUnusable()
    {
        QFETCH(QString, kind);
        QFETCH(bool, kept);
        const QString path = QDir(_world->dataRoot()).filePath(QStringLiteral("session.json"));
        if (kind == u"folder") {
            // A folder at the file's path exists but cannot be opened as a file, which gives a
            // read error without any content to judge.
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Valid JSON, but uin is a number instead of a string and the other fields are absent.
            // The file object ends with this block, which flushes and closes it before the shell
            // starts reading.
            file.write(R"({"uin": 5})");
        }
        AppShellViewModel &shell = _world->startShell();
        // The view has to be reached before the path is checked, since the deletion happens during
        // the restore.
        QVERIFY(_world->waitForView(kept ? View::RestoreFailed : View::Onboarding));
        QCOMPARE(QFileInfo::exists(path), kept);
        if (kept) {
            QVERIFY(shell.retryVisible());
            QVERIFY(!shell.statusText().isEmpty());
        }
    }

    void withoutASavedLoginTheEnvironmentsRunnerProvisionsAndAttaches()
    {
        auto automation = std::make_shared<FakeAutomation>(_world->network());
        // The fixture hands this runner to the shell at start, so it has to be set before
        // startShell().
        _world->environmentAutomation = automation;
        AppShellViewModel &shell = _world->startShell();
        QVERIFY(_world->waitForView(View::Home));
        QCOMPARE(automation->provisions, 1);
        // Polled, because reaching the home screen does not promise that the attach has already
        // run. The same holds for the other tests that wait for an attach.
        QTRY_COMPARE(automation->attached.size(), 1);
        // The runner must receive the very service the shell shows, not a second one for the same
        // account.
        QCOMPARE(automation->attached.first().first, shell.chat().get());
        QCOMPARE(automation->attached.first().second, shell.session()->uin);
        // A provisioned account is saved like a normal sign-in, so the next start would restore it
        // instead of provisioning again.
        QCOMPARE(_world->savedLogin()->uin, shell.session()->uin);
        QVERIFY(automation->failures.isEmpty());
    }

    // With a login already saved, the persisted runner only has to be attached. One lookup and one
    // attach show that signing in does not repeat either step.
    void aSignedInShellAttachesThePersistedRunnerOnce()
    {
        auto automation = std::make_shared<FakeAutomation>(_world->network());
        _world->persistedAutomation = automation;
        const AccountSession saved = _world->savedAccount();
        AppShellViewModel &shell = _world->startShell();
        QVERIFY(_world->waitForView(View::Home));
        QTRY_COMPARE(automation->attached.size(), 1);
        QCOMPARE(automation->attached.first().first, shell.chat().get());
        QCOMPARE(automation->attached.first().second, saved.uin);
        QCOMPARE(automation->provisions, 0); // a run from the file never provisions
        QCOMPARE(_world->persistedLookups, 1);
    }

    void anEnvironmentRunnerIsUsedWithoutLookingForTheFile()
    {
        auto environment = std::make_shared<FakeAutomation>(_world->network());
        _world->environmentAutomation = environment;
        // A usable persisted runner is present on purpose: if the shell looked for it, the lookup
        // count below would rise from 0.
        _world->persistedAutomation = std::make_shared<FakeAutomation>(_world->network());
        _world->savedAccount();
        _world->startShell();
        QVERIFY(_world->waitForView(View::Home));
        QTRY_COMPARE(environment->attached.size(), 1);
        QCOMPARE(environment->provisions, 0); // a saved login needs no account
        QCOMPARE(_world->persistedLookups, 0);
    }

    void aFailedProvisioningIsReportedAndShown()
    {
        auto automation = std::make_shared<FakeAutomation>(_world->network());
        // The exception text travels two ways, to the runner through reportBootstrapFailure() and
        // to the user as the status text, and both must carry it unchanged.
        automation->failProvisioning = true;
        _world->environmentAutomation = automation;
        AppShellViewModel &shell = _world->startShell();
        QVERIFY(_world->waitForView(View::RestoreFailed));
        QCOMPARE(automation->failures, QStringList{QStringLiteral("seed manifest unreadable")});
        QCOMPARE(shell.statusText(), QStringLiteral("seed manifest unreadable"));
        // Without a session there is no chat service, so there is nothing to attach to.
        QVERIFY(automation->attached.isEmpty());
    }

    void aLoopbackLoginAgainstAPublicServerIsWiped()
    {
        _world->savedAccount();
        // Makes the shell treat the saved loopback login as belonging to a different server. It
        // has to be set before the start, when that decision is taken.
        _world->resetForServer = true;
        _world->startShell();
        QVERIFY(_world->waitForView(View::Onboarding));
        QVERIFY(!_world->savedLogin());
        // The count stays at the one connection savedAccount() made, which proves that the login
        // was dropped without first being tried against the server.
        QCOMPARE(_world->network().server().acceptedCount(), 1); // only the account's creation
    }

    void anUnreachableServerIsTriedThreeTimesThenOffersRetry()
    {
        AccountSession saved = _world->savedAccount();
        // Only the port changes, so the login itself stays valid and the failure is purely one of
        // reaching the server. Saving again replaces the login that savedAccount() wrote.
        saved.serverPort = closedPort();
        TestAsync::run(SessionStore::instance().save(saved));
        LogCapture log;
        // Counts the failures logged since the capture began. The total is never reset, so later
        // checks compare against 1, 2, 3 and then 4.
        const auto attempts = [&] {
            return log.linesStartingWith(QStringLiteral("talvo.bootstrap"), QStringLiteral("restoreSavedSession attemptFailed")).size();
        };

        AppShellViewModel &shell = _world->startShell();
        // Each failed attempt but the last waits: 2 s after the first, 4 s after the second.
        QTRY_COMPARE(attempts(), 1);
        // Each delay is checked from both sides. At 1999 ms nothing may have happened, and
        // settle() gives a wrongly early attempt the chance to show itself; one more millisecond
        // makes 2 s and the second attempt must follow. The failure is awaited before the clock
        // moves, because a wait that starts after the step would count from the later time.
        _world->clock().advance(1999ms);
        ShellFixture::settle();
        QCOMPARE(attempts(), 1);
        _world->clock().advance(1ms);
        QTRY_COMPARE(attempts(), 2);
        _world->clock().advance(3999ms);
        ShellFixture::settle();
        QCOMPARE(attempts(), 2);
        // Between attempts the user still sees the restore in progress; the failure view appears
        // only after the third attempt.
        QCOMPARE(shell.view(), View::Restoring);
        _world->clock().advance(1ms);
        QVERIFY(_world->waitForView(View::RestoreFailed));
        QCOMPARE(attempts(), 3);
        // The text names the server that cannot be reached.
        QCOMPARE(shell.statusText(), QStringLiteral("Can't reach the server %1:%2. Check your connection and try again.")
                                         .arg(saved.serverHost)
                                         .arg(saved.serverPort));
        QVERIFY(shell.retryVisible());
        // The login stays for the next try, which starts three attempts again.
        QVERIFY(_world->savedLogin());
        // A press of Retry starts at once, without a clock step: the total goes from 3 to 4 while
        // the fake time stands still.
        shell.retry();
        QCOMPARE(shell.view(), View::Restoring);
        QTRY_COMPARE(attempts(), 4);
    }

    void aRevokedLoginEndsTheSession()
    {
        const AccountSession saved = _world->savedAccount();
        // The refresh token was spent elsewhere: the server answers code 4 once the access token expired.
        _world->network().server().store().accounts().revoke(saved.uin.toLongLong(), saved.deviceId);
        AppShellViewModel &shell = _world->startShell();
        QVERIFY(_world->waitForView(View::Onboarding));
        // The user did not log out, so onboarding is given a reason to show. Compare
        // deletingTheAccountLogsOut(), where the reason is None.
        QCOMPARE(shell.entryReason(), AppShellViewModel::EntryReason::SessionLost);
        QVERIFY(!_world->savedLogin());
        // Losing the session removes the local messages along with the login, so the next account
        // on this profile starts with an empty database.
        QVERIFY(!QFile::exists(LocalDatabase::databasePath(_world->dataRoot())));
    }

    void aCorruptDatabaseFileIsReplaced()
    {
        _world->savedAccount();
        QFile file(LocalDatabase::databasePath(_world->dataRoot()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 8192 bytes of the letter x are enough to look like a real file but do not begin with the
        // SQLite header, so opening it as a database fails.
        file.write(QByteArray(8192, 'x'));
        // Closed by hand because the object lives until the test ends, and the bytes have to be on
        // disk, with no handle left open, before the shell replaces the file.
        file.close();
        _world->startShell();
        QVERIFY(_world->waitForView(View::Home));
        QFile reopened(LocalDatabase::databasePath(_world->dataRoot()));
        QVERIFY(reopened.open(QIODevice::ReadOnly));
        // The SQLite header is 16 bytes: these 15 characters and a closing zero byte. Comparing
        // the start leaves the zero byte out.
        QVERIFY(reopened.read(16).startsWith("SQLite format 3"));
    }

    void aFailedBootstrapRetriesEveryTwoSecondsUntilRetryIsPressed()
    {
        // This account is created on the server but not saved in the profile, so the shell starts
        // in onboarding and receives the session later through acceptSession(), as after a
        // sign-in.
        const AuthenticatedClientSession signedIn = _world->network().createAccount(QStringLiteral("Desk"));
        TestAsync::run(signedIn.initialClient->close());
        _world->startShell();
        QVERIFY(_world->waitForView(View::Onboarding));
        LogCapture log;
        const auto failures = [&] {
            return log.linesStartingWith(QStringLiteral("talvo.bootstrap"), QStringLiteral("bootstrapChat failed")).size();
        };

        // Refused only now, since creating the account above needed the server.
        _world->network().refuseConnections(true);
        TestAsync::run(_world->shell().acceptSession(signedIn.session));
        QVERIFY(_world->waitForView(View::BootstrapFailed));
        QCOMPARE(failures(), 1);
        QCOMPARE(_world->shell().statusText(), QStringLiteral("Can't reach the server %1:%2. Check your connection and try again.")
                                                    .arg(signedIn.session.serverHost)
                                                    .arg(signedIn.session.serverPort));
        QVERIFY(_world->shell().retryPending());
        // The same two-sided check as for the restore, but here the delay is 2 s and, unlike a
        // restore, the attempts go on without a limit of three until one succeeds or the user
        // steps in.
        _world->clock().advance(1999ms);
        ShellFixture::settle();
        QCOMPARE(failures(), 1);
        _world->clock().advance(1ms);
        QTRY_COMPARE(failures(), 2);
        QVERIFY(_world->waitForView(View::BootstrapFailed));
        QVERIFY(_world->shell().retryPending());

        _world->network().refuseConnections(false);
        _world->shell().retry();
        // Pressing Retry takes the place of the scheduled attempt. If the old timer survived, a
        // second bootstrap would start beside this one.
        QVERIFY(!_world->shell().retryPending());
        QCOMPARE(_world->shell().view(), View::Connecting);
        QVERIFY(_world->waitForView(View::Home));
        // Moves past the moment at which the cancelled retry would have fired. The failure count
        // and the home view must both stay as they are.
        _world->clock().advance(2s);
        ShellFixture::settle();
        QCOMPARE(failures(), 2);
        QCOMPARE(_world->shell().view(), View::Home);
    }

    // A Retry the server refuses at once still shows "Connecting..." for a moment before the failure.
    void aRefusedRetryShowsThatItTried()
    {
        const AuthenticatedClientSession signedIn = _world->network().createAccount(QStringLiteral("Desk"));
        TestAsync::run(signedIn.initialClient->close());
        _world->startShell();
        QVERIFY(_world->waitForView(View::Onboarding));
        LogCapture log;
        const auto failures = [&] {
            return log.linesStartingWith(QStringLiteral("talvo.bootstrap"), QStringLiteral("bootstrapChat failed")).size();
        };
        _world->network().refuseConnections(true);
        TestAsync::run(_world->shell().acceptSession(signedIn.session));
        QVERIFY(_world->waitForView(View::BootstrapFailed));

        _world->shell().retry();
        // The failure is already logged while the view still says connecting, so the delay lies in
        // showing the result and not in the attempt.
        QTRY_COMPARE(failures(), 2);
        ShellFixture::settle();
        QCOMPARE(_world->shell().view(), View::Connecting);
        // The view holds to the last millisecond of retryShownAtLeast and changes on the next one.
        // The test reads the constant, so a new value needs no change here.
        _world->clock().advance(BootstrapErrors::retryShownAtLeast - 1ms);
        ShellFixture::settle();
        QCOMPARE(_world->shell().view(), View::Connecting);
        _world->clock().advance(1ms);
        QVERIFY(_world->waitForView(View::BootstrapFailed));
        QVERIFY(_world->shell().retryPending());
    }

    void loggingOutWhileTheBootstrapRunsDisposesItsService()
    {
        const AuthenticatedClientSession signedIn = _world->network().createAccount(QStringLiteral("Desk"));
        TestAsync::run(signedIn.initialClient->close());
        _world->startShell();
        QVERIFY(_world->waitForView(View::Onboarding));
        // The bootstrap's sign-in hangs until the server takes connections again (its connection
        // may be accepted before or after that).
        const int before = _world->network().server().acceptedCount();
        _world->network().server().setStallNewConnections(true);
        TestAsync::run(_world->shell().acceptSession(signedIn.session));
        QCOMPARE(_world->shell().view(), View::Connecting);
        // Logging out must finish although the sign-in is still hanging; if it waited for the
        // bootstrap, this call would not return, since the server is released only afterwards.
        TestAsync::run(_world->shell().logOutAsync());
        QCOMPARE(_world->shell().view(), View::Onboarding);
        _world->network().server().setStallNewConnections(false);
        // Without this check an empty connection list could simply mean that the bootstrap had not
        // connected yet. First a new connection must have been accepted, then it must be gone,
        // which shows that the abandoned service was closed.
        QTRY_VERIFY(_world->network().server().acceptedCount() > before);
        QVERIFY(QTest::qWaitFor([&] { return _world->network().server().connections().isEmpty(); }, 10'000));
        // The late sign-in must not bring the shell back: the view, the chat and the saved login
        // all stay as the logout left them.
        QCOMPARE(_world->shell().view(), View::Onboarding);
        QVERIFY(!_world->shell().chat());
        QVERIFY(!_world->savedLogin());
    }

    void aServerSideRevokeEndsTheRunningSession()
    {
        const AccountSession saved = _world->savedAccount();
        // A second device of the same account is needed because the revoke has to come from
        // outside the shell under test.
        const AuthenticatedClientSession other = _world->network().linkDevice(saved, QStringLiteral("Laptop"));
        _world->startShell();
        QVERIFY(_world->waitForView(View::Home));
        QVERIFY(TestAsync::run(DeviceRequests(*other.initialClient).revokeDevice(saved.deviceId)));
        QVERIFY(_world->waitForView(View::Onboarding));
        QCOMPARE(_world->shell().entryReason(), AppShellViewModel::EntryReason::SessionLost);
        // The server's own reason is passed through to the onboarding view, so the user learns why
        // the session ended.
        QCOMPARE(_world->shell().entryMessage(), QStringLiteral("Device revoked."));
        QVERIFY(!_world->savedLogin());
        TestAsync::run(other.initialClient->close());
    }

    void aRefreshedLoginIsSavedAtOnceEvenWhenTheDatabaseThenFails()
    {
        // With a lifetime of 1 s and a step of 5 s, the access token has expired by the time the
        // shell starts. The first attempt therefore has to refresh, which spends the saved refresh
        // token.
        _world->network().server().store().accounts().setAccessTokenLifetime(1s);
        const AccountSession saved = _world->savedAccount();
        _world->clock().advance(5s);
        // A folder where the database file belongs: opening fails without the file being damaged.
        QVERIFY(QDir().mkpath(LocalDatabase::databasePath(_world->dataRoot())));

        AppShellViewModel &shell = _world->startShell();
        LogCapture log;
        QTRY_COMPARE(log.linesStartingWith(QStringLiteral("talvo.bootstrap"), QStringLiteral("restoreSavedSession attemptFailed")).size(), 1);
        // If the new tokens were saved only after a complete restore, this failed attempt would
        // lose them, and the file would hold a refresh token the server no longer takes.
        const auto afterFirst = _world->savedLogin();
        QVERIFY(afterFirst);
        QVERIFY(afterFirst->refreshToken != saved.refreshToken);
        QVERIFY(afterFirst->accessToken != saved.accessToken);

        // The next attempt starts from that login, not the spent one.
        QVERIFY(QDir().rmdir(LocalDatabase::databasePath(_world->dataRoot())));
        // 2 s is the wait after a first failure, so this releases the second attempt. The folder
        // has to be gone by then, or the attempt would fail like the first.
        _world->clock().advance(2s);
        QVERIFY(_world->waitForView(View::Home));
        QCOMPARE(shell.session()->uin, saved.uin);
    }

    void anInviteRefreshesTheLoginForTheShellAndTheRunningService()
    {
        _world->network().server().store().accounts().setAccessTokenLifetime(1s);
        const AccountSession saved = _world->savedAccount();
        _world->startShell();
        QVERIFY(_world->waitForView(View::Home));
        // A copy, because the shell's session is replaced when the invite refreshes the tokens and
        // the old value is needed for the comparison.
        const AccountSession running = *_world->shell().session();
        // Lets the access token expire, so that creating the invite cannot succeed without a
        // refresh.
        _world->clock().advance(5s);
        ShellFixture::settle();

        const RegistrationInvite invite = TestAsync::run(_world->shell().createInvite());
        QVERIFY(!invite.pin.isEmpty());
        QVERIFY(invite.session.refreshToken != running.refreshToken);
        // The same refreshed session has to reach three holders: the saved file, the shell and the
        // running service. One left behind would later present a spent refresh token and lose the
        // login.
        QCOMPARE(_world->savedLogin(), std::optional(invite.session));
        QCOMPARE(_world->shell().session(), std::optional(invite.session));
        // The service's own connection reconnects with the only tokens that still work.
        QCOMPARE(_world->shell().chat()->session().refreshToken, invite.session.refreshToken);
        Q_UNUSED(saved);
    }

    void deletingTheAccountLogsOut()
    {
        const AccountSession saved = _world->savedAccount();
        _world->startShell();
        QVERIFY(_world->waitForView(View::Home));
        TestAsync::run(_world->shell().executeOblivion());
        QCOMPARE(_world->shell().view(), View::Onboarding);
        // The user asked for this, so onboarding shows no lost-session reason, although the login
        // and the database are removed just as after a revoke.
        QCOMPARE(_world->shell().entryReason(), AppShellViewModel::EntryReason::None);
        QVERIFY(!_world->savedLogin());
        QVERIFY(!QFile::exists(LocalDatabase::databasePath(_world->dataRoot())));
        // Logging out alone would leave the account on the server, so this tells a deletion from a
        // plain logout.
        QVERIFY(!_world->network().server().store().accounts().find(saved.uin.toLongLong()));
    }

    void anIncomingCallRingsOnceAndOpensOneCallsPage()
    {
        // The navigator needs a stack to push pages on, so the window exists before the shell and
        // outlasts the calls raised below.
        NavigatorWindow window({AppNavigator::callsScreen});
        QQuickItem *stack = window.stack();
        _world->savedAccount();
        _world->startShell();
        QVERIFY(_world->waitForView(View::Home));
        // The chat service's call state, as its calls part raises it.
        auto &callState = _world->shell().chat()->core().context->streams().callState;
        // Fills in just the id, media type and state, then settles so that the shell has reacted
        // before the caller checks anything.
        const auto raise = [&](const QString &id, CallMediaType media, ActiveCallState state) {
            ActiveCallSession call;
            call.callId = id;
            call.mediaType = media;
            call.state = state;
            callState.raise(call);
            ShellFixture::settle();
        };

        raise(QStringLiteral("voice-1"), CallMediaType::voice, ActiveCallState::incoming);
        QVERIFY(SoundService::instance().isRinging());
        QCOMPARE(_world->sounds().alerts, 1);
        QCOMPARE(stack->property("depth").toInt(), 1);
        QVERIFY(AppNavigator::instance().callsPageOpen());

        // The same call reported again, as happens on a state update, must neither alert nor open
        // a page a second time.
        raise(QStringLiteral("voice-1"), CallMediaType::voice, ActiveCallState::incoming);
        QCOMPARE(_world->sounds().alerts, 1);
        QCOMPARE(stack->property("depth").toInt(), 1);

        raise(QStringLiteral("voice-1"), CallMediaType::voice, ActiveCallState::ended);
        QVERIFY(!SoundService::instance().isRinging());
        // A remote desktop request alerts once but does not keep ringing, so the alert count goes
        // from 1 to 2 while isRinging() stays false. Its repeat leaves the count at 2.
        raise(QStringLiteral("desktop-1"), CallMediaType::remoteDesktop, ActiveCallState::incoming);
        QCOMPARE(_world->sounds().alerts, 2);
        QVERIFY(!SoundService::instance().isRinging());
        raise(QStringLiteral("desktop-1"), CallMediaType::remoteDesktop, ActiveCallState::incoming);
        QCOMPARE(_world->sounds().alerts, 2);

        // A second voice call while the calls page is open rings but opens no second page.
        raise(QStringLiteral("voice-2"), CallMediaType::video, ActiveCallState::incoming);
        QCOMPARE(_world->sounds().alerts, 3);
        QVERIFY(AppNavigator::instance().callsPageOpen());

    }

    void resumingTheApplicationSyncsAgain()
    {
        _world->savedAccount();
        _world->startShell();
        QVERIFY(_world->waitForView(View::Home));
        QTRY_VERIFY(_world->network().server().frameCount(RequestType::listContacts) > 0);
        // The first sync has to be over before the count is taken, or a request it sends late
        // would pass for one caused by resuming.
        QTRY_VERIFY(!_world->shell().chat()->core().sync->isBootstrapRunning());
        const int syncs = _world->network().server().frameCount(RequestType::listContacts);
        _world->shell().setApplicationActive(false);
        QVERIFY(!SoundService::instance().appActive());
        ShellFixture::settle();
        // Going inactive must not sync by itself; only the return to active may raise the count
        // above this value.
        QCOMPARE(_world->network().server().frameCount(RequestType::listContacts), syncs);
        _world->shell().setApplicationActive(true);
        QVERIFY(SoundService::instance().appActive());
        QTRY_VERIFY(_world->network().server().frameCount(RequestType::listContacts) > syncs);
    }
};

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
TALVO_TEST_MAIN(TestAppShell)
#include "tst_appshell.moc"
