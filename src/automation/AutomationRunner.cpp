/*
 * Drives one automation run from its configuration to its exit code. provisionSession() first
 * obtains an account, attach() then starts the scenario on a chat service, and _finalizeRun() ends
 * the run whether it succeeded or failed. A failure before the attachment comes in through
 * reportBootstrapFailure(), which ends the run as well. _attached and _exitCode guard the start,
 * so a scenario is started at most once and not after the run has ended. What happens on the way
 * is written through the recorder, which the scenario flows share.
 */
#include "automation/AutomationRunner.h"

#include "account/AuthService.h"
#include "automation/AutomationSnapshotJson.h"
#include "automation/AutomationWaits.h"
#include "automation/ChatAutomationServices.h"
#include "automation/GroupCallCapFlow.h"
#include "automation/LiveTurnCallFlow.h"
#include "automation/RemoteDesktopSmokeFlow.h"
#include "automation/SeedManifest.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "protocol/ServerDefaults.h"
#include "settings/CallSwitches.h"
#include "settings/StoragePaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

using namespace std::chrono_literals;

namespace {

QString onOff(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

// Fills only the members left empty, so a caller can replace a single one and keep the program's
// own for the rest. Afterwards all of them are set, which is why the runner calls and dereferences
// them without a check.
AutomationRunnerSeams completed(AutomationRunnerSeams seams)
{
    if (!seams.auth) {
        seams.auth = &AuthService::instance();
    }
    if (!seams.endpoint) {
        // Asked when the account is provisioned, not when the runner is built, so the host and
        // port are those configured at that time.
        seams.endpoint = [] {
            return TalvoServerConfig{ServerDefaults::configuredServerHost(), ServerDefaults::configuredServerPort()};
        };
    }
    if (!seams.exit) {
        seams.exit = [](int code) { QCoreApplication::exit(code); };
    }
    if (!seams.services) {
        seams.services = [](std::shared_ptr<ChatService> chat) {
            return std::make_shared<ChatAutomationServices>(std::move(chat));
        };
    }
    if (!seams.startedAtMs) {
        // Taken while the runner is being constructed, so unless the caller gives another time,
        // the scenario's waits are handed that moment and not the one when the scenario starts.
        seams.startedAtMs = QDateTime::currentMSecsSinceEpoch();
    }
    if (!seams.callSwitches) {
        seams.callSwitches = [] {
            return QStringLiteral(" forceRelay=") + onOff(CallSwitches::configuredForceRelay())
                + QStringLiteral(" forceTurns=") + onOff(CallSwitches::configuredForceTurns())
                + QStringLiteral(" diagnostics=") + onOff(CallSwitches::configuredCallDiagnostics());
        };
    }
    return seams;
}

// The function is taken by value, so the coroutine owns its copy through the sleep and does not
// depend on the runner still being there.
QCoro::Task<> exitLater(std::function<void(int)> exit, int code)
{
    co_await Clock::instance().sleep(200ms);
    exit(code);
}

} // namespace

// A null pointer means that no automation is configured for this start.
std::shared_ptr<DesktopAutomationController> DesktopAutomationController::maybeCreate()
{
    if (auto config = DesktopAutomationConfig::load()) {
        return std::make_shared<AutomationRunner>(std::move(*config));
    }
    return nullptr;
}

QCoro::Task<std::shared_ptr<DesktopAutomationController>> DesktopAutomationController::maybeLoadPersisted()
{
    const QString root = co_await StoragePaths::appDataRootDirectory();
    if (auto config = DesktopAutomationConfig::loadPersisted(root + QStringLiteral("/automation.json"))) {
        co_return std::make_shared<AutomationRunner>(std::move(*config));
    }
    co_return std::shared_ptr<DesktopAutomationController>();
}

// The configuration has been moved into _config by the time the recorder is built, so the recorder
// takes the member. This relies on _config being declared before _recorder, as members are
// initialised in the order of their declaration.
AutomationRunner::AutomationRunner(DesktopAutomationConfig config, AutomationRunnerSeams seams)
    : _config(std::move(config)), _seams(completed(std::move(seams))), _recorder(_config)
{}

AutomationRunner::~AutomationRunner() = default;

// Writes the states "provisioning" and "provisioned" around the account request, with
// "recovering_seed_session" between them for a seeded run. Errors are not caught here but reach
// the caller through the task.
QCoro::Task<AccountSession> AutomationRunner::provisionSession()
{
    // Comes before the first state, whose temporary file is opened inside these folders.
    _recorder.folder().ensureDirectories();
    _recorder.writeState(QStringLiteral("provisioning"));
    const TalvoServerConfig endpoint = _seams.endpoint();
    const QString deviceLabel = QStringLiteral("Desktop ") + _config.role;
    AccountSession session;
    // Both conditions are needed to recover a seeded account: a remote desktop smoke run without a
    // manifest, or another scenario that has one, creates a new account.
    if (_config.scenario == DesktopAutomationScenario::remoteDesktopSmoke && _config.seedManifestPath) {
        const SeedPersona persona = SeedManifest::loadPersona(*_config.seedManifestPath, _config.role);
        const QString uin = QString::number(persona.uin);
        _recorder.trace(QStringLiteral("seed_recovery role=") + _config.role + QStringLiteral(" alias=") + persona.alias
                        + QStringLiteral(" uin=") + uin);
        AutomationRunValues recovering;
        recovering.uin = uin;
        recovering.peerUin = persona.alias;
        _recorder.writeState(QStringLiteral("recovering_seed_session"), recovering);
        session = co_await _seams.auth->recoverAccount(deviceLabel, persona.recoverySecret, endpoint, persona.uin);
    } else {
        session = co_await _seams.auth->createAccount(deviceLabel, _config.inviteCode, endpoint);
    }
    AutomationRunValues provisioned;
    provisioned.uin = session.uin;
    provisioned.deviceId = session.deviceId;
    provisioned.sessionId = session.sessionId;
    _recorder.writeState(QStringLiteral("provisioned"), provisioned);
    co_return session;
}

// Ends the run with code 1 even when nothing can be recorded.
void AutomationRunner::reportBootstrapFailure(std::exception_ptr error)
{
    const QString text = describeException(error);
    AutomationRunValues failed;
    failed.error = text;
    try {
        // The failure may have come before provisionSession() created the folders, or from that
        // very step, so it is tried again here.
        _recorder.folder().ensureDirectories();
        _recorder.trace(QStringLiteral("bootstrap_failure error=") + text);
        _recorder.writeState(QStringLiteral("failed"), failed);
        _recorder.writeReport(false, failed);
    } catch (...) {
        qCWarning(logAutomation).noquote()
            << "desktopAutomation bootstrap failure not recorded error=" << describeException(std::current_exception());
    }
    _finalizeRun(1);
}

QCoro::Task<> AutomationRunner::attach(std::shared_ptr<ChatService> chat, AccountSession session)
{
    // Checked before the services are built, so that a further chat service is not wrapped for
    // nothing. attachServices() checks again for those who call it directly.
    if (!_attached && !_exitCode) {
        attachServices(_seams.services(std::move(chat)), std::move(session));
    }
    co_return;
}

void AutomationRunner::attachServices(std::shared_ptr<AutomationServices> services, AccountSession session)
{
    // A run that has ended (a reported bootstrap failure among them) never starts again.
    if (_attached || _exitCode) {
        return;
    }
    // Set before the run starts, as is _services: a QCoro task begins to run as soon as it is
    // called, and _run() uses the services before it first suspends.
    _attached = true;
    _services = std::move(services);
    startDetached(_run(std::move(session)), QStringLiteral("desktopAutomation.run"));
}

// Takes the current snapshots first, because the callbacks tell only of later changes and a call
// already active would be missing from the first states.
void AutomationRunner::_installCallTrace()
{
    _recorder.holdCall(_services->activeCall());
    _recorder.holdRemoteDesktop(_services->remoteDesktopSnapshot());
    _recorder.traceQuietly(QStringLiteral("trace_start role=") + _config.role + _seams.callSwitches());
    // The callbacks hold a plain pointer to the recorder. The subscriptions are declared after the
    // recorder, so they are destroyed before it.
    AutomationRecorder *recorder = &_recorder;
    _traceSubscriptions.push_back(
        _services->onCallStateChanged([recorder](const std::optional<ActiveCallSession> &call) {
            recorder->holdCall(call);
            recorder->traceQuietly(QStringLiteral("call_state ")
                                   + QString::fromUtf8(AutomationSnapshotJson::call(call).toCompactJson()));
        }));
    _traceSubscriptions.push_back(
        _services->onRemoteDesktopStateChanged([recorder](const std::optional<RdSessionSnapshot> &snapshot) {
            recorder->holdRemoteDesktop(snapshot);
            recorder->traceQuietly(
                QStringLiteral("remote_desktop_state ")
                + QString::fromUtf8(AutomationSnapshotJson::remoteDesktop(snapshot).toCompactJson()));
        }));
}

// The session is taken by value and lives in the coroutine's frame, so the reference passed to the
// scenario stays valid across its suspensions. On success no report is written here; the flow has
// the recorder in its context.
QCoro::Task<> AutomationRunner::_run(AccountSession session)
{
    std::exception_ptr failure;
    try {
        _recorder.folder().ensureDirectories();
        _installCallTrace();
        AutomationRunValues ready;
        ready.uin = session.uin;
        ready.deviceId = session.deviceId;
        ready.sessionId = session.sessionId;
        _recorder.writeState(QStringLiteral("ready"), ready);
        co_await _runScenario(session);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        _finalizeRun(0);
        co_return;
    }
    const QString text = describeException(failure);
    qCWarning(logAutomation).noquote() << "desktopAutomation failed role=" + _config.role << text;
    AutomationRunValues failed;
    failed.error = text;
    // The first write that fails skips those after it: if the trace throws, neither the state nor
    // the report is written. The run still ends with code 1.
    try {
        _recorder.trace(QStringLiteral("run_failed error=") + text);
        _recorder.writeState(QStringLiteral("failed"), failed);
        _recorder.writeReport(false, failed);
    } catch (...) {
        qCWarning(logAutomation).noquote()
            << "desktopAutomation failure not recorded error=" << describeException(std::current_exception());
    }
    _finalizeRun(1);
}

QCoro::Task<> AutomationRunner::_runScenario(const AccountSession &session)
{
    // The waits and the context live in this frame, and the flow refers to them while it runs, so
    // its run() has to be awaited here and not detached.
    AutomationWaits waits(_recorder, _services.get(), *_seams.startedAtMs);
    const AutomationFlowContext context{_recorder, waits, *_services, session};
    switch (_config.scenario) {
    case DesktopAutomationScenario::liveTurnCall:
        co_await LiveTurnCallFlow(context).run();
        co_return;
    case DesktopAutomationScenario::remoteDesktopSmoke:
        co_await RemoteDesktopSmokeFlow(context).run();
        co_return;
    case DesktopAutomationScenario::groupCallCap:
        co_await GroupCallCapFlow(context).run();
        co_return;
    }
}

void AutomationRunner::_finalizeRun(int exitCode)
{
    // From here on attach() and attachServices() do nothing, also while the delayed exit is still
    // pending.
    _exitCode = exitCode;
    if (_config.configFilePath && !_config.configFilePath->isEmpty() && QFile::exists(*_config.configFilePath)) {
        QFile::remove(*_config.configFilePath);
    }
    // Without autoExit the process keeps running and the result can be read from exitCode(). With
    // it, a failed run calls exit with 1 after 200 ms, during which the event loop can still
    // deliver events.
    if (_config.autoExit) {
        startDetached(exitLater(_seams.exit, exitCode), QStringLiteral("desktopAutomation.exit"));
    }
}
