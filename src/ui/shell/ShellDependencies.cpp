/*
 * Keeps one process-wide set of the shell's collaborators and fills the gaps with the real ones.
 * current() and setCurrent() work on the same static object, and completed() runs on each set
 * before it is stored.
 */
#include "ui/shell/ShellDependencies.h"

#include "account/AuthService.h"
#include "protocol/ServerDefaults.h"
#include "ui/crash/CrashReportingService.h"

#include <QCoreApplication>

namespace {

// Replaces only entries that are null or empty, so a caller can override one and keep the defaults
// for the others.
ShellDependencies completed(ShellDependencies dependencies)
{
    if (!dependencies.auth) {
        dependencies.auth = &AuthService::instance();
    }
    if (!dependencies.shouldResetForServer) {
        dependencies.shouldResetForServer = [](const AccountSession &session) {
            return ServerDefaults::shouldResetStoredSessionForConfiguredServer(session);
        };
    }
    if (!dependencies.environmentAutomation) {
        dependencies.environmentAutomation = &DesktopAutomationController::maybeCreate;
    }
    if (!dependencies.persistedAutomation) {
        dependencies.persistedAutomation = &DesktopAutomationController::maybeLoadPersisted;
    }
    if (!dependencies.exitProgram) {
        dependencies.exitProgram = [](int code) { QCoreApplication::exit(code); };
    }
    if (!dependencies.crashReports) {
        dependencies.crashReports = &CrashReportingService::instance();
    }
    return dependencies;
}

ShellDependencies &slot()
{
    // Built on first use, so the default services are not asked for during static initialisation.
    static ShellDependencies dependencies = completed({});
    return dependencies;
}

} // namespace

const ShellDependencies &ShellDependencies::current()
{
    return slot();
}

void ShellDependencies::setCurrent(ShellDependencies dependencies)
{
    // Assigns in place, so references from current() stay valid and show the new set. Omitted
    // entries return to their defaults, not to the values set before.
    slot() = completed(std::move(dependencies));
}
