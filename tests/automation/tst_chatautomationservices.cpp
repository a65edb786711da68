/*
 * Takes one voice call from contact to hangup through two ChatAutomationServices, each borrowing
 * the chat device of its account. The steps depend on each other: the contact and conversation
 * come before the call, and the callee must see it incoming before it accepts. Results on the
 * acting side are read directly, while those that must reach the other side are polled.
 */
#include "RealChatRuns.h"
#include "automation/ChatAutomationServices.h"
#include "chat/ChatService.h"
#include "platform/StateError.h"
#include "support/ChatTestWorld.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QTest>

using RealChatRuns::borrowed;

// The runner's services over real chat services of two accounts (with fake media engines).
class TestChatAutomationServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aCallThroughTheServices()
    {
        ChatTestWorld world;
        const ChatTestNetwork::TwoAccounts accounts = world.network.twoAccounts();
        const auto callerDevice = world.network.startedChatDevice(accounts.a1);
        const auto calleeDevice = world.network.startedChatDevice(accounts.b1);
        ChatAutomationServices caller(borrowed(*callerDevice));
        ChatAutomationServices callee(borrowed(*calleeDevice));
        QList<std::optional<ActiveCallSession>> heard;
        // Declared after heard, so it is destroyed first, while the list its callback refers to
        // still exists.
        const Subscription listening =
            callee.onCallStateChanged([&](const std::optional<ActiveCallSession> &call) { heard.append(call); });

        const qint64 peer = calleeDevice->uin().toLongLong();
        TestAsync::run(caller.addContact(peer));
        const qint64 conversationId =
            TestAsync::run(caller.startPm(peer, QStringLiteral("TURN callee ") + calleeDevice->uin()));
        QVERIFY(conversationId > 0);
        const QString callId = TestAsync::run(caller.startVoiceCall(conversationId));
        QCOMPARE(caller.activeCall()->callId, callId);
        QCOMPARE(caller.activeCall()->mediaType, CallMediaType::voice);
        // The default session stands in while no call has arrived, as polling must not dereference
        // an empty optional.
        QTRY_COMPARE(callee.activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::incoming);
        QCOMPARE(callee.activeCall()->peerUin, callerDevice->uin());
        QTRY_VERIFY(!heard.isEmpty()); // changes arrive in a later step of the event loop
        TestAsync::run(callee.acceptCall(callId));
        QTRY_COMPARE(caller.activeCall().value_or(ActiveCallSession{}).state, ActiveCallState::active);
        TestAsync::run(caller.hangupCall(callId));
        // Both outcomes are right: the ended call may still be held or already be gone.
        QTRY_VERIFY(!callee.activeCall() || isFinishedCallState(callee.activeCall()->state));
        QVERIFY(!caller.remoteDesktopSnapshot());
        // With no remote desktop session, the directory request must fail with StateError.
        QVERIFY_THROWS_EXCEPTION(StateError, TestAsync::run(caller.listLocalDirectory(std::nullopt)));
    }
};

TALVO_TEST_MAIN(TestChatAutomationServices)
#include "tst_chatautomationservices.moc"
