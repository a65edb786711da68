#pragma once

#include "chat/ChatDependencies.h"
#include "protocol/AccountSession.h"
#include "automation/DesktopAutomationController.h"

#include <functional>
#include <memory>

class AuthService;
class CrashReportingService;

// What the shell is built with: the account operations, the chat service's engines and components,
// the automation runner and the server check. Every value has a default (the program's own); the
// shell's tests install theirs before a shell is built.
struct ShellDependencies
{
    using AutomationSource = std::function<std::shared_ptr<DesktopAutomationController>()>;
    using PersistedAutomationSource = std::function<QCoro::Task<std::shared_ptr<DesktopAutomationController>>()>;

    // AuthService::instance() when none.
    const AuthService *auth = nullptr;
    ChatDependencies chat;
    // The runner the environment configures, asked once when the shell is built.
    AutomationSource environmentAutomation;
    // The runner of the persisted automation file, asked once after the first chat service.
    PersistedAutomationSource persistedAutomation;
    // Whether a saved login belongs to a local test server while a real one is configured.
    std::function<bool(const AccountSession &)> shouldResetForServer;
    // CrashReportingService::instance() when none.
    CrashReportingService *crashReports = nullptr;
    // Ends the program with the code once the shell has shut down; QCoreApplication::exit when none.
    std::function<void(int code)> exitProgram;

    static const ShellDependencies &current();
    static void setCurrent(ShellDependencies dependencies);
};
