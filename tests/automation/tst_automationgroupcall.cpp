/*
 * Runs the group call scenario end to end with two runners that share one run folder and one
 * pumped clock, and follows them through the state files they write there. The test plays the
 * media server by assigning each device's fake media snapshot by hand, and that decides which
 * runner may advance. Beta is let through first and has to stay in the room; alpha is let through
 * second and ends the room, after which both runners finish with exit code 0.
 */
#include "RealChatRuns.h"
#include "automation/AutomationRunFolder.h"
#include "automation/AutomationRunner.h"
#include "chat/ChatService.h"
#include "support/ChatTestWorld.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTest>

using namespace std::chrono_literals;

namespace {

using RealChatRuns::borrowed;
using RealChatRuns::pumpUntil;

// The two expected roles are what a runner's media must see before it counts the call as complete.
// The values have to form a configuration that fromValues accepts, because the result is
// dereferenced directly.
DesktopAutomationConfig groupConfig(const QString &rootDir, const QString &role)
{
    DesktopAutomationConfigValues values;
    values.scenario = QStringLiteral("group_call_cap");
    values.role = role;
    values.rootDir = rootDir;
    values.autoExit = QStringLiteral("0");
    values.expectedRoles = QStringLiteral("alpha,beta");
    return *DesktopAutomationConfig::fromValues(values);
}

// Builds a whole snapshot, so that assigning it to an engine changes the connection state and the
// participant list in one step.
GroupCallMediaSnapshot bothIn(const QString &roomId, const QStringList &uins)
{
    GroupCallMediaSnapshot media;
    media.roomId = roomId;
    media.connectionState = GroupCallMediaConnectionState::connected;
    for (const QString &uin : uins) {
        media.participants.append(GroupCallMediaParticipantSnapshot{uin, false, false});
    }
    return media;
}

} // namespace

// Two runners, alpha (the host role) and beta, over real chat services against the development
// server (with fake group media), meeting in the voice room of their group.
class TestAutomationGroupCall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bothMeetInTheRoomAndTheHostEndsIt()
    {
        ChatTestWorld world;
        QTemporaryDir runFolder;
        const ChatTestNetwork::TwoAccounts accounts = world.network.twoAccounts();
        const auto alphaDevice = world.network.startedChatDevice(accounts.a1);
        const auto betaDevice = world.network.startedChatDevice(accounts.b1);
        // The group must exist before the runners attach and look for it. groupConfig sets no
        // title, so the group has to carry the one the scenario searches for.
        const CreateGroupResult group = TestAsync::run(
            alphaDevice->chat().createGroup({betaDevice->uin().toLongLong()}, QStringLiteral("Stand Core")));
        AutomationRunnerSeams seams;
        // A finishing runner must not end the test process, so the exit seam does nothing and the
        // codes are read through exitCode().
        seams.exit = [](int) {};
        seams.startedAtMs = QDateTime::currentMSecsSinceEpoch();
        AutomationRunner alpha(groupConfig(runFolder.path(), QStringLiteral("alpha")), seams);
        AutomationRunner beta(groupConfig(runFolder.path(), QStringLiteral("beta")), seams);
        const AutomationRunFolder folder(runFolder.path(), QStringLiteral("alpha"));
        // A state that is not written yet becomes an empty object, so phaseOf gives an empty
        // string and the pumped waits simply go on.
        const auto stateOf = [&folder](const QString &role) {
            return folder.readRoleState(role).value_or(QJsonObject{});
        };
        const auto phaseOf = [&](const QString &role) {
            return stateOf(role).value(QLatin1String("phase")).toString();
        };

        TestAsync::run(alpha.attach(borrowed(*alphaDevice), accounts.a1.session));
        TestAsync::run(beta.attach(borrowed(*betaDevice), accounts.b1.session));
        QVERIFY(pumpUntil(world.fake.clock,
                          [&] { return phaseOf(QStringLiteral("alpha")) == QLatin1String("room_created"); }));
        const QString roomId = stateOf(QStringLiteral("alpha")).value(QLatin1String("roomId")).toString();
        QCOMPARE(stateOf(QStringLiteral("alpha")).value(QLatin1String("conversationId")).toInteger(),
                 group.conversationId);
        const QStringList both{alphaDevice->uin(), betaDevice->uin()};
        // The host's media sees beta only once beta is in the room, as a real media server would have it.
        // The media client enters the room (connecting) when the service connects it; then it sees both.
        const auto entered = [&roomId](const ChatTestDevice &device) {
            const auto &snapshot = device.engines().groupVoiceEngine->snapshot;
            return snapshot && snapshot->roomId == roomId;
        };
        QVERIFY(pumpUntil(world.fake.clock, [&] { return entered(*alphaDevice) && entered(*betaDevice); }));
        // Only beta's media changes here. Alpha's snapshot still lacks beta, which is why alpha
        // has to be in room_created after beta's success.
        betaDevice->engines().groupVoiceEngine->snapshot = bothIn(roomId, both);
        QVERIFY2(pumpUntil(world.fake.clock, [&] { return phaseOf(QStringLiteral("beta")) == QLatin1String("success"); }),
                 qPrintable(QJsonDocument(stateOf(QStringLiteral("beta"))).toJson(QJsonDocument::Compact)));
        QCOMPARE(phaseOf(QStringLiteral("alpha")), QStringLiteral("room_created"));
        // Beta has succeeded and stays in the room until the host ends it.
        QVERIFY(!beta.exitCode());
        // Alpha now sees both roles too, so it can succeed and end the room, and that end releases
        // beta.
        alphaDevice->engines().groupVoiceEngine->snapshot = bothIn(roomId, both);
        QVERIFY2(pumpUntil(world.fake.clock, [&] { return alpha.exitCode() && beta.exitCode(); }),
                 qPrintable(phaseOf(QStringLiteral("alpha")) + u' ' + phaseOf(QStringLiteral("beta"))));
        QCOMPARE(*alpha.exitCode(), 0);
        QCOMPARE(*beta.exitCode(), 0);
        QCOMPARE(stateOf(QStringLiteral("beta")).value(QLatin1String("roomId")).toString(), roomId);
        QCOMPARE(stateOf(QStringLiteral("beta")).value(QLatin1String("mediaParticipantCount")).toInt(), 2);
        // A guest also exits with 0 when its wait for the room's end runs out, so the exit codes
        // alone don't show that the room was closed. This check does.
        QVERIFY(pumpUntil(world.fake.clock,
                          [&] { return !betaDevice->chat().groupVoiceRoomForConversation(group.conversationId); }));
    }
};

TALVO_TEST_MAIN(TestAutomationGroupCall)
#include "tst_automationgroupcall.moc"
