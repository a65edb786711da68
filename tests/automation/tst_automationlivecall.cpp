/*
 * Takes one call from its start to success between a caller and a callee runner. The test pumps
 * the clock until the callee accepts and both chat services report the call as active, then
 * publishes a connected, relayed transport on each fake voice engine. Both runners judge that
 * transport, write success to the run folder and set their exit codes, while the exit seam stays
 * untouched because auto-exit is off.
 */
#include "RealChatRuns.h"
#include "automation/AutomationRunFolder.h"
#include "automation/AutomationRunner.h"
#include "chat/ChatService.h"
#include "support/ChatTestWorld.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QDateTime>
#include <QTest>

using namespace std::chrono_literals;

namespace {

using RealChatRuns::borrowed;
using RealChatRuns::pumpUntil;

// Both runners must be given the same root directory, since they find each other's state through
// it.
DesktopAutomationConfig callConfig(const QString &rootDir, const QString &role)
{
    DesktopAutomationConfigValues values;
    values.scenario = QStringLiteral("live_turn_call");
    values.role = role;
    values.rootDir = rootDir;
    values.autoExit = QStringLiteral("0");
    return *DesktopAutomationConfig::fromValues(values);
}

// The call's media as a relayed, connected engine reports it.
VoiceCallTransportSnapshot relayed(const QString &callId)
{
    // The snapshot has to carry the id of the running call, which is known only once the caller
    // has placed it.
    VoiceCallTransportSnapshot snapshot;
    snapshot.callId = callId;
    snapshot.state = VoiceCallTransportState::connected;
    snapshot.hasRemoteAudio = true;
    VoiceCallIceRouteSnapshot route;
    // Both ends are relay candidates, so the route is a relayed one from either side.
    route.localCandidateType = QStringLiteral("relay");
    route.remoteCandidateType = QStringLiteral("relay");
    route.protocol = QStringLiteral("udp");
    snapshot.iceRoute = route;
    return snapshot;
}

} // namespace

// Two runners, caller and callee, over real chat services against the development server (with
// fake call media), meeting through one run folder.
class TestAutomationLiveCall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void callerAndCalleeMeetOverARelay()
    {
        ChatTestWorld world;
        QTemporaryDir runFolder;
        const ChatTestNetwork::TwoAccounts accounts = world.network.twoAccounts();
        const auto callerDevice = world.network.startedChatDevice(accounts.a1);
        const auto calleeDevice = world.network.startedChatDevice(accounts.b1);
        QList<int> exits;
        AutomationRunnerSeams seams;
        // The codes are collected instead of ending the process, and both runners write to the
        // same list, so an unwanted exit call from either one shows up.
        seams.exit = [&exits](int code) { exits.append(code); };
        seams.startedAtMs = QDateTime::currentMSecsSinceEpoch();
        AutomationRunner caller(callConfig(runFolder.path(), QStringLiteral("caller")), seams);
        AutomationRunner callee(callConfig(runFolder.path(), QStringLiteral("callee")), seams);
        const AutomationRunFolder folder(runFolder.path(), QStringLiteral("caller"));
        // An unwritten state gives an empty phase, which lets a wait start before the other runner
        // has written anything.
        const auto phaseOf = [&folder](const QString &role) {
            const auto state = folder.readRoleState(role);
            return state ? state->value(QLatin1String("phase")).toString() : QString();
        };

        TestAsync::run(caller.attach(borrowed(*callerDevice), accounts.a1.session));
        TestAsync::run(callee.attach(borrowed(*calleeDevice), accounts.b1.session));
        QVERIFY(pumpUntil(world.fake.clock,
                          [&] { return phaseOf(QStringLiteral("callee")) == QLatin1String("accepting"); }));
        // The callee can only be accepting once the caller has placed the call, so the caller's
        // active call may be dereferenced here but not before the wait.
        const QString callId = callerDevice->chat().activeCall()->callId;
        // Each side reaches active on its own, so both are checked. The default session takes the
        // place of an absent call and avoids dereferencing an empty value while polling.
        QVERIFY(pumpUntil(world.fake.clock, [&] {
            return callerDevice->chat().activeCall().value_or(ActiveCallSession{}).state == ActiveCallState::active
                && calleeDevice->chat().activeCall().value_or(ActiveCallSession{}).state == ActiveCallState::active;
        }));
        // Each runner watches its own engine, so the transport is published on both sides with the
        // same call id.
        callerDevice->engines().voiceEngine->states.publish(relayed(callId));
        calleeDevice->engines().voiceEngine->states.publish(relayed(callId));
        // exitCode() is set when a run finishes, whether or not the exit seam is called, so it can
        // be awaited with auto-exit off.
        QVERIFY(pumpUntil(world.fake.clock, [&] { return caller.exitCode() && callee.exitCode(); }));
        QCOMPARE(*caller.exitCode(), 0);
        QCOMPARE(*callee.exitCode(), 0);
        QCOMPARE(phaseOf(QStringLiteral("caller")), QStringLiteral("success"));
        QCOMPARE(phaseOf(QStringLiteral("callee")), QStringLiteral("success"));
        QVERIFY(exits.isEmpty()); // auto-exit off: the program keeps running
    }
};

TALVO_TEST_MAIN(TestAutomationLiveCall)
#include "tst_automationlivecall.moc"
