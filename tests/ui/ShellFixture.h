#pragma once

#include "media/SoundSink.h"
#include "protocol/AccountSession.h"
#include "support/ChatTestNetwork.h"
#include "support/FakeClock.h"
#include "support/TemporaryProfile.h"
#include "ui/crash/CrashReportingService.h"
#include "ui/shell/AppShellViewModel.h"

#include <QList>

#include <memory>
#include <optional>

// Counts the interface sounds instead of playing them.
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

// What a shell test stands on, built in this order and torn down in reverse: a fresh profile, a
// fake clock, the development server in-process over TLS, a crash reporter of its own, counted
// sounds and the shell's dependencies pointing at all of them (fake call engines, no automation).
class ShellFixture
{
public:
    ShellFixture();
    ~ShellFixture();
    ShellFixture(const ShellFixture &) = delete;
    ShellFixture &operator=(const ShellFixture &) = delete;

    FakeClock &clock() { return _fake.clock; }
    ChatTestNetwork &network() { return _network; }
    CountingSoundSink &sounds() { return *_sounds; }
    AppShellViewModel &shell() { return *_shell; }
    bool resetForServer = false;
    // The exit codes the shell asked the program to end with (it never ends in a test).
    QList<int> exitCodes;
    // The automation runner the environment configures, asked when a shell is built.
    std::shared_ptr<DesktopAutomationController> environmentAutomation;
    // The runner of the profile's automation file, and how often the shell looked it up.
    std::shared_ptr<DesktopAutomationController> persistedAutomation;
    int persistedLookups = 0;

    // A new account whose login is saved as an earlier run left it; its first connection is closed.
    AccountSession savedAccount(const QString &label = QStringLiteral("Desk"));
    std::optional<AccountSession> savedLogin();
    QString dataRoot();

    AppShellViewModel &startShell();
    // Waits on the event loop (the fake clock stands still) until the shell shows the view.
    bool waitForView(AppShellViewModel::View view);
    // Lets the event loop run without moving the fake clock.
    static void settle();

private:
    QCoro::Task<std::shared_ptr<DesktopAutomationController>> _lookUpPersistedAutomation();

    TemporaryProfile _profile;
    ScopedFakeClock _fake;
    ChatTestNetwork _network;
    CrashReportingService _crashes;
    std::shared_ptr<CountingSoundSink> _sounds = std::make_shared<CountingSoundSink>();
    std::unique_ptr<AppShellViewModel> _shell;
};
