/*
 * Wires the process-wide singletons and ShellDependencies to fakes and an in-process server, then
 * builds shells on request. A test usually saves an account, starts the shell and waits for a
 * view. The destructor ends the shell first and clears the singletons afterwards, while the
 * members they refer to still exist.
 */
#include "ShellFixture.h"

#include "account/SessionStore.h"
#include "db/LocalDatabase.h"
#include "media/MediaService.h"
#include "media/SoundService.h"
#include "settings/NotificationPreferencesStore.h"
#include "settings/StoragePaths.h"
#include "support/FakeChatEngines.h"
#include "support/TestAsync.h"
#include "support/TestTls.h"

#include <QTest>

using namespace std::chrono_literals;

ShellFixture::ShellFixture() : _crashes(std::make_shared<MediaService>(TestTls::clientConfiguration()))
{
    SoundService::instance().resetForTesting();
    SoundService::instance().setSinkForTesting(_sounds);
    SoundService::instance().initialize();
    NotificationPreferencesStore::instance().resetForTesting();

    ShellDependencies dependencies;
    dependencies.auth = &_network.auth();
    dependencies.chat.engines = std::make_shared<FakeChatEngineFactory>();
    // The callbacks read the fixture's fields when called, so a test can still change those fields
    // after construction.
    dependencies.shouldResetForServer = [this](const AccountSession &) { return resetForServer; };
    dependencies.crashReports = &_crashes;
    dependencies.environmentAutomation = [this] { return environmentAutomation; };
    dependencies.persistedAutomation = [this] { return _lookUpPersistedAutomation(); };
    dependencies.exitProgram = [this](int code) { exitCodes.append(code); };
    ShellDependencies::setCurrent(dependencies);
}

QCoro::Task<std::shared_ptr<DesktopAutomationController>> ShellFixture::_lookUpPersistedAutomation()
{
    ++persistedLookups;
    auto held = persistedAutomation;
    co_return held;
}

ShellFixture::~ShellFixture()
{
    // The shell goes while its dependencies are still set, and the event loop then gets a turn to
    // finish what its destruction began.
    _shell.reset();
    settle();
    // Waits still pending (a restore's pause, a ringtone) run out and end their tasks.
    SoundService::instance().stopCallRingtone();
    _fake.clock.advance(60s);
    settle();
    // The database is closed here because the temporary profile is a member and disappears only
    // after this body.
    TestAsync::run(LocalDatabase::instance().close());
    // Drops the raw pointers to the network's auth and the crash reporter before those members are
    // destroyed.
    ShellDependencies::setCurrent({});
    SoundService::instance().resetForTesting();
    NotificationPreferencesStore::instance().resetForTesting();
}

AccountSession ShellFixture::savedAccount(const QString &label)
{
    const AuthenticatedClientSession signedIn = _network.createAccount(label);
    TestAsync::run(signedIn.initialClient->close());
    TestAsync::run(SessionStore::instance().save(signedIn.session));
    return signedIn.session;
}

std::optional<AccountSession> ShellFixture::savedLogin()
{
    return TestAsync::run(SessionStore::instance().load());
}

QString ShellFixture::dataRoot()
{
    return TestAsync::run(StoragePaths::appDataRootDirectory());
}

AppShellViewModel &ShellFixture::startShell()
{
    // If a shell already exists, the new one is constructed before the old one is destroyed, so
    // both are alive for a moment.
    _shell = std::make_unique<AppShellViewModel>();
    _shell->start();
    return *_shell;
}

bool ShellFixture::waitForView(AppShellViewModel::View view)
{
    // The limit is 30 seconds of real time, independent of the fake clock.
    const bool reached = QTest::qWaitFor([&] { return _shell->view() == view; }, 30'000);
    if (!reached) {
        qWarning("view is %d, not %d", int(_shell->view()), int(view));
    }
    return reached;
}

void ShellFixture::settle()
{
    QTest::qWait(50);
}
