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
#include "ui/shell/AppNavigator.h"
#include "ui/shell/AppShellViewModel.h"
#include "ui/shell/ViewRegistry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;
using View = AppShellViewModel::View;

namespace {

class CountingSoundSink final : public SoundSink
{
public:
    QCoro::Task<> play(InterfaceSound sound) override
    {
        ++(sound == InterfaceSound::alert ? alerts : clicks);
        co_return;
    }
    int alerts = 0;
    int clicks = 0;
};

// A loopback port on which nothing listens.
int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

class TestAppShell : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryProfile> _profile;
    std::unique_ptr<ScopedFakeClock> _fake;
    std::unique_ptr<ChatTestNetwork> _network;
    std::unique_ptr<CrashReportingService> _crashes;
    std::shared_ptr<CountingSoundSink> _sounds;
    std::unique_ptr<AppShellViewModel> _shell;
    bool _resetForServer = false;

    FakeClock &_clock() { return _fake->clock; }

    // A new account whose login is saved as an earlier run left it; its first connection is closed.
    AccountSession _savedAccount(const QString &label = QStringLiteral("Desk"))
    {
        const AuthenticatedClientSession signedIn = _network->createAccount(label);
        TestAsync::run(signedIn.initialClient->close());
        TestAsync::run(SessionStore::instance().save(signedIn.session));
        return signedIn.session;
    }
    std::optional<AccountSession> _savedLogin() { return TestAsync::run(SessionStore::instance().load()); }
    QString _dataRoot() { return TestAsync::run(StoragePaths::appDataRootDirectory()); }

    AppShellViewModel &_startShell()
    {
        _shell = std::make_unique<AppShellViewModel>();
        _shell->start();
        return *_shell;
    }
    bool _waitForView(View view, int timeoutMs = 30'000)
    {
        const bool reached = QTest::qWaitFor([&] { return _shell->view() == view; }, timeoutMs);
        if (!reached) {
            qWarning("view is %d, not %d", int(_shell->view()), int(view));
        }
        return reached;
    }
    // Lets the event loop run without moving the fake clock.
    static void _settle() { QTest::qWait(50); }

private Q_SLOTS:
    void init()
    {
        _profile = std::make_unique<TemporaryProfile>();
        _fake = std::make_unique<ScopedFakeClock>();
        _network = std::make_unique<ChatTestNetwork>();
        _crashes = std::make_unique<CrashReportingService>(std::make_shared<MediaService>());
        _sounds = std::make_shared<CountingSoundSink>();
        SoundService::instance().resetForTesting();
        SoundService::instance().setSinkForTesting(_sounds);
        SoundService::instance().initialize();
        _resetForServer = false;

        ShellDependencies dependencies;
        dependencies.auth = &_network->auth();
        dependencies.chat.engines = std::make_shared<FakeChatEngineFactory>();
        dependencies.shouldResetForServer = [this](const AccountSession &) { return _resetForServer; };
        dependencies.crashReports = _crashes.get();
        ShellDependencies::setCurrent(dependencies);
    }
    void cleanup()
    {
        _shell.reset();
        _settle();
        // Waits still pending (a restore's pause, a ringtone) run out and end their tasks.
        SoundService::instance().stopCallRingtone();
        _clock().advance(60s);
        _settle();
        TestAsync::run(LocalDatabase::instance().close());
        ShellDependencies::setCurrent({});
        SoundService::instance().resetForTesting();
        _network.reset();
        _crashes.reset();
        _fake.reset();
        _profile.reset();
    }

    void aFirstStartShowsOnboarding()
    {
        _startShell();
        QVERIFY(_waitForView(View::Onboarding));
        QCOMPARE(_shell->entryReason(), AppShellViewModel::EntryReason::None);
        QVERIFY(!_shell->chat());
    }

    void aSavedLoginIsRestoredUpToTheHomeScreen()
    {
        const AccountSession saved = _savedAccount();
        AppShellViewModel &shell = _startShell();
        QCOMPARE(shell.view(), View::Restoring);
        QCOMPARE(shell.statusText(), QStringLiteral("Restoring your saved session..."));
        QVERIFY(_waitForView(View::Home));
        QVERIFY(shell.chat());
        QCOMPARE(shell.chatHandle()->uin(), saved.uin);
        QVERIFY(QFile::exists(LocalDatabase::databasePath(_dataRoot())));
        QCOMPARE(_savedLogin()->uin, saved.uin);
    }

    void aLoopbackLoginAgainstAPublicServerIsWiped()
    {
        _savedAccount();
        _resetForServer = true;
        _startShell();
        QVERIFY(_waitForView(View::Onboarding));
        QVERIFY(!_savedLogin());
        QCOMPARE(_network->server().acceptedCount(), 1); // only the account's creation
    }

    void anUnreachableServerIsTriedThreeTimesThenOffersRetry()
    {
        AccountSession saved = _savedAccount();
        saved.serverPort = closedPort();
        TestAsync::run(SessionStore::instance().save(saved));
        LogCapture log;
        const auto attempts = [&] {
            return log.linesStartingWith(QStringLiteral("talvo.bootstrap"), QStringLiteral("restoreSavedSession attemptFailed")).size();
        };

        AppShellViewModel &shell = _startShell();
        // Each failed attempt but the last waits: 2 s after the first, 4 s after the second.
        QTRY_COMPARE(attempts(), 1);
        _clock().advance(1999ms);
        _settle();
        QCOMPARE(attempts(), 1);
        _clock().advance(1ms);
        QTRY_COMPARE(attempts(), 2);
        _clock().advance(3999ms);
        _settle();
        QCOMPARE(attempts(), 2);
        QCOMPARE(shell.view(), View::Restoring);
        _clock().advance(1ms);
        QVERIFY(_waitForView(View::RestoreFailed));
        QCOMPARE(attempts(), 3);
        QCOMPARE(shell.statusText(), QStringLiteral("Server unavailable. Start the server and try again."));
        QVERIFY(shell.retryVisible());
        // The login stays for the next try, which starts three attempts again.
        QVERIFY(_savedLogin());
        shell.retry();
        QCOMPARE(shell.view(), View::Restoring);
        QTRY_COMPARE(attempts(), 4);
    }

    void aRevokedLoginEndsTheSession()
    {
        const AccountSession saved = _savedAccount();
        // The refresh token was spent elsewhere: the server answers code 4 once the access token expired.
        _network->server().store().accounts().revoke(saved.uin.toLongLong(), saved.deviceId);
        AppShellViewModel &shell = _startShell();
        QVERIFY(_waitForView(View::Onboarding));
        QCOMPARE(shell.entryReason(), AppShellViewModel::EntryReason::SessionLost);
        QVERIFY(!_savedLogin());
        QVERIFY(!QFile::exists(LocalDatabase::databasePath(_dataRoot())));
    }

    void aCorruptDatabaseFileIsReplaced()
    {
        _savedAccount();
        QFile file(LocalDatabase::databasePath(_dataRoot()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
        file.close();
        _startShell();
        QVERIFY(_waitForView(View::Home));
        QFile reopened(LocalDatabase::databasePath(_dataRoot()));
        QVERIFY(reopened.open(QIODevice::ReadOnly));
        QVERIFY(reopened.read(16).startsWith("SQLite format 3"));
    }

    void aFailedBootstrapRetriesEveryTwoSecondsUntilRetryIsPressed()
    {
        const AuthenticatedClientSession signedIn = _network->createAccount(QStringLiteral("Desk"));
        TestAsync::run(signedIn.initialClient->close());
        _startShell();
        QVERIFY(_waitForView(View::Onboarding));
        LogCapture log;
        const auto failures = [&] {
            return log.linesStartingWith(QStringLiteral("talvo.bootstrap"), QStringLiteral("bootstrapChat failed")).size();
        };

        _network->refuseConnections(true);
        TestAsync::run(_shell->acceptSession(signedIn.session));
        QVERIFY(_waitForView(View::BootstrapFailed));
        QCOMPARE(failures(), 1);
        QCOMPARE(_shell->statusText(), QStringLiteral("Server unavailable. Start the server and try again."));
        QVERIFY(_shell->retryPending());
        _clock().advance(1999ms);
        _settle();
        QCOMPARE(failures(), 1);
        _clock().advance(1ms);
        QTRY_COMPARE(failures(), 2);
        QVERIFY(_waitForView(View::BootstrapFailed));
        QVERIFY(_shell->retryPending());

        _network->refuseConnections(false);
        _shell->retry();
        QVERIFY(!_shell->retryPending());
        QCOMPARE(_shell->view(), View::Connecting);
        QVERIFY(_waitForView(View::Home));
        _clock().advance(2s);
        _settle();
        QCOMPARE(failures(), 2);
        QCOMPARE(_shell->view(), View::Home);
    }

    void loggingOutWhileTheBootstrapRunsDisposesItsService()
    {
        const AuthenticatedClientSession signedIn = _network->createAccount(QStringLiteral("Desk"));
        TestAsync::run(signedIn.initialClient->close());
        _startShell();
        QVERIFY(_waitForView(View::Onboarding));
        // The bootstrap's sign-in hangs until the server accepts connections again.
        _network->server().setStallNewConnections(true);
        TestAsync::run(_shell->acceptSession(signedIn.session));
        QCOMPARE(_shell->view(), View::Connecting);
        TestAsync::run(_shell->logOutAsync());
        QCOMPARE(_shell->view(), View::Onboarding);
        const int before = _network->server().acceptedCount();
        _network->server().setStallNewConnections(false);
        QTRY_VERIFY(_network->server().acceptedCount() > before);
        QVERIFY(QTest::qWaitFor([&] { return _network->server().connections().isEmpty(); }, 10'000));
        QCOMPARE(_shell->view(), View::Onboarding);
        QVERIFY(!_shell->chat());
        QVERIFY(!_savedLogin());
    }

    void aServerSideRevokeEndsTheRunningSession()
    {
        const AccountSession saved = _savedAccount();
        const AuthenticatedClientSession other = _network->linkDevice(saved, QStringLiteral("Laptop"));
        _startShell();
        QVERIFY(_waitForView(View::Home));
        QVERIFY(TestAsync::run(DeviceRequests(*other.initialClient).revokeDevice(saved.deviceId)));
        QVERIFY(_waitForView(View::Onboarding));
        QCOMPARE(_shell->entryReason(), AppShellViewModel::EntryReason::SessionLost);
        QCOMPARE(_shell->entryMessage(), QStringLiteral("Device revoked."));
        QVERIFY(!_savedLogin());
        TestAsync::run(other.initialClient->close());
    }

    void aRefreshedLoginIsSavedAtOnceEvenWhenTheDatabaseThenFails()
    {
        _network->server().store().accounts().setAccessTokenLifetime(1s);
        const AccountSession saved = _savedAccount();
        _clock().advance(5s);
        // A folder where the database file belongs: opening fails without the file being damaged.
        QVERIFY(QDir().mkpath(LocalDatabase::databasePath(_dataRoot())));

        AppShellViewModel &shell = _startShell();
        LogCapture log;
        QTRY_COMPARE(log.linesStartingWith(QStringLiteral("talvo.bootstrap"), QStringLiteral("restoreSavedSession attemptFailed")).size(), 1);
        const auto afterFirst = _savedLogin();
        QVERIFY(afterFirst);
        QVERIFY(afterFirst->refreshToken != saved.refreshToken);
        QVERIFY(afterFirst->accessToken != saved.accessToken);

        // The next attempt starts from that login, not the spent one.
        QVERIFY(QDir().rmdir(LocalDatabase::databasePath(_dataRoot())));
        _clock().advance(2s);
        QVERIFY(_waitForView(View::Home));
        QCOMPARE(shell.session()->uin, saved.uin);
    }

    void anIncomingCallRingsOnceAndOpensOneCallsPage()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Talvo\nWindow { width: 300; height: 300; visible: true\n"
                          "AppStackView { objectName: 'stack'; anchors.fill: parent } }",
                          QUrl());
        std::unique_ptr<QObject> window(component.create());
        QVERIFY2(window, qPrintable(component.errorString()));
        auto *stack = window->findChild<QQuickItem *>(QStringLiteral("stack"));
        AppNavigator::instance().attach(stack);
        ViewRegistry::instance().registerView(AppNavigator::callsScreen,
                                              QUrl::fromLocalFile(QStringLiteral(TALVO_UI_TEST_DATA "/TestCallsPage.qml")));

        _savedAccount();
        _startShell();
        QVERIFY(_waitForView(View::Home));
        // The chat service's call state, as its calls part raises it.
        auto &callState = _shell->chat()->core().context->streams().callState;
        const auto raise = [&](const QString &id, CallMediaType media, ActiveCallState state) {
            ActiveCallSession call;
            call.callId = id;
            call.mediaType = media;
            call.state = state;
            callState.raise(call);
            _settle();
        };

        raise(QStringLiteral("voice-1"), CallMediaType::voice, ActiveCallState::incoming);
        QVERIFY(SoundService::instance().isRinging());
        QCOMPARE(_sounds->alerts, 1);
        QCOMPARE(stack->property("depth").toInt(), 1);
        QVERIFY(AppNavigator::instance().callsPageOpen());

        raise(QStringLiteral("voice-1"), CallMediaType::voice, ActiveCallState::incoming);
        QCOMPARE(_sounds->alerts, 1);
        QCOMPARE(stack->property("depth").toInt(), 1);

        raise(QStringLiteral("voice-1"), CallMediaType::voice, ActiveCallState::ended);
        QVERIFY(!SoundService::instance().isRinging());
        raise(QStringLiteral("desktop-1"), CallMediaType::remoteDesktop, ActiveCallState::incoming);
        QCOMPARE(_sounds->alerts, 2);
        QVERIFY(!SoundService::instance().isRinging());
        raise(QStringLiteral("desktop-1"), CallMediaType::remoteDesktop, ActiveCallState::incoming);
        QCOMPARE(_sounds->alerts, 2);

        // A second voice call while the calls page is open rings but opens no second page.
        raise(QStringLiteral("voice-2"), CallMediaType::video, ActiveCallState::incoming);
        QCOMPARE(_sounds->alerts, 3);
        QVERIFY(AppNavigator::instance().callsPageOpen());

        ViewRegistry::instance().registerView(AppNavigator::callsScreen, QUrl());
        AppNavigator::instance().attach(nullptr);
    }

    void resumingTheApplicationSyncsAgain()
    {
        _savedAccount();
        _startShell();
        QVERIFY(_waitForView(View::Home));
        QTRY_VERIFY(_network->server().frameCount(RequestType::listContacts) > 0);
        QTRY_VERIFY(!_shell->chat()->core().sync->isBootstrapRunning());
        const int syncs = _network->server().frameCount(RequestType::listContacts);
        _shell->setApplicationActive(false);
        QVERIFY(!SoundService::instance().appActive());
        _settle();
        QCOMPARE(_network->server().frameCount(RequestType::listContacts), syncs);
        _shell->setApplicationActive(true);
        QVERIFY(SoundService::instance().appActive());
        QTRY_VERIFY(_network->server().frameCount(RequestType::listContacts) > syncs);
    }
};

TALVO_TEST_MAIN(TestAppShell)
#include "tst_appshell.moc"
