#pragma once

#include "automation/AutomationRecorder.h"
#include "automation/AutomationServices.h"
#include "automation/DesktopAutomationConfig.h"
#include "automation/DesktopAutomationController.h"
#include "platform/Subscription.h"
#include "protocol/TalvoServerConfig.h"

#include <functional>
#include <memory>
#include <vector>

class AuthService;

// What a runner is built with; each has the program's own as default.
struct AutomationRunnerSeams
{
    // AuthService::instance().
    const AuthService *auth = nullptr;
    // The configured server host and port.
    std::function<TalvoServerConfig()> endpoint;
    // Ends the process with the code: QCoreApplication::exit.
    std::function<void(int)> exit;
    // The services over an installed chat service: ChatAutomationServices.
    std::function<std::shared_ptr<AutomationServices>(std::shared_ptr<ChatService>)> services;
    // When this instance started, by the system clock: now.
    std::optional<qint64> startedAtMs;
    // The call switches written by "trace_start": the program's own.
    std::function<QString()> callSwitches;
};

// The runner of one configured run: provisions the account, runs the scenario once on the first
// chat service it is attached to, records everything in the run folder and ends the run.
class AutomationRunner final : public DesktopAutomationController
{
public:
    explicit AutomationRunner(DesktopAutomationConfig config, AutomationRunnerSeams seams = {});
    ~AutomationRunner() override;

    QCoro::Task<AccountSession> provisionSession() override;
    QCoro::Task<> attach(std::shared_ptr<ChatService> chat, AccountSession session) override;
    void reportBootstrapFailure(std::exception_ptr error) override;

    // attach over services of the caller's choice.
    void attachServices(std::shared_ptr<AutomationServices> services, AccountSession session);

    const DesktopAutomationConfig &config() const { return _config; }
    bool isAttached() const { return _attached; }
    // Whether the run has ended, and with which code.
    std::optional<int> exitCode() const { return _exitCode; }

private:
    QCoro::Task<> _run(AccountSession session);
    QCoro::Task<> _runScenario(const AccountSession &session);
    void _installCallTrace();
    void _finalizeRun(int exitCode);

    DesktopAutomationConfig _config;
    AutomationRunnerSeams _seams;
    AutomationRecorder _recorder;
    std::shared_ptr<AutomationServices> _services;
    std::vector<Subscription> _traceSubscriptions;
    bool _attached = false;
    std::optional<int> _exitCode;
};
