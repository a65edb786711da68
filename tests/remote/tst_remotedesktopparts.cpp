#include "protocol/ServerDefaults.h"
#include "remote/RdClipboardPull.h"
#include "remote/RdPeerLink.h"
#include "remote/RdSessionHolder.h"
#include "remote/RdSessionSnapshot.h"
#include "support/FakeClock.h"
#include "support/ScopedEnv.h"
#include "support/TestRegistry.h"

#include <QTest>

// The small parts of the remote desktop engine: the session record and its holder, the viewer's
// clipboard request window and the peer connection's configuration.

class TestRemoteDesktopParts : public QObject
{
    Q_OBJECT

private:
    static RdSessionSnapshot _session()
    {
        RdSessionSnapshot snapshot;
        snapshot.callId = QStringLiteral("call-1");
        snapshot.peerUin = 42;
        snapshot.peerName = QStringLiteral("Peer");
        snapshot.role = RdRole::viewer;
        snapshot.state = RdSessionState::active;
        snapshot.screenWidth = 1920;
        snapshot.screenHeight = 1080;
        snapshot.errorText = QStringLiteral("earlier failure");
        return snapshot;
    }

private Q_SLOTS:
    // A test that sets the environment leaves no value of it read behind.
    void cleanup() { ServerDefaults::resetCachedEnvironmentForTesting(); }

    void aCopyChangesWhatIsGivenAndClearsNothing()
    {
        const RdSessionSnapshot original = _session();
        QCOMPARE(original.copyWith({}), original);
        const RdSessionSnapshot copy = original.copyWith({.state = RdSessionState::reconnecting,
                                                          .screenWidth = 1280,
                                                          .fileChannelState = RdFileChannelState::ready});
        QCOMPARE(copy.state, RdSessionState::reconnecting);
        QCOMPARE(copy.screenWidth, std::optional(1280));
        QCOMPARE(copy.screenHeight, std::optional(1080));
        QCOMPARE(copy.fileChannelState, RdFileChannelState::ready);
        QCOMPARE(copy.errorText, original.errorText);
        QCOMPARE(copy.callId, original.callId);
        QCOMPARE(copy.peerUin, original.peerUin);
        QCOMPARE(copy.role, original.role);
    }

    void namesTheValuesThatAreWrittenOut()
    {
        QCOMPARE(rdRoleName(RdRole::viewer), QStringLiteral("viewer"));
        QCOMPARE(rdRoleName(RdRole::host), QStringLiteral("host"));
        QCOMPARE(rdSessionStateName(RdSessionState::pending), QStringLiteral("pending"));
        QCOMPARE(rdSessionStateName(RdSessionState::active), QStringLiteral("active"));
        QCOMPARE(rdSessionStateName(RdSessionState::reconnecting), QStringLiteral("reconnecting"));
        QCOMPARE(rdSessionStateName(RdSessionState::ended), QStringLiteral("ended"));
    }

    void holderEmitsEachChangeAndNothingOnceDisposed()
    {
        RdSessionHolder holder;
        QList<std::optional<RdSessionSnapshot>> seen;
        const Subscription subscription = holder.stateChanges().subscribe(
            [&seen](const std::optional<RdSessionSnapshot> &snapshot) { seen.append(snapshot); });
        holder.update({.state = RdSessionState::ended});
        QVERIFY(seen.isEmpty());
        const quint64 before = holder.generation();
        holder.begin(_session());
        QVERIFY(holder.generation() != before);
        QVERIFY(holder.isLive());
        holder.update({.screenWidth = 800});
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.last()->screenWidth, std::optional(800));
        const quint64 during = holder.generation();
        holder.update({.state = RdSessionState::ended});
        QVERIFY(!holder.isLive());
        QCOMPARE(holder.generation(), during);
        holder.clear();
        QVERIFY(!holder.current());
        QVERIFY(holder.generation() != during);
        QCOMPARE(seen.size(), 3);
        holder.markDisposed();
        holder.begin(_session());
        holder.publishInput(QStringLiteral("{}"));
        QCOMPARE(seen.size(), 3);
    }

    void aPullTakesOneAnswerWithinThirtySeconds()
    {
        FakeClock clock;
        RdClipboardPull pull(clock);
        QVERIFY(!pull.takeAnswer());
        pull.open();
        clock.advance(RdClipboardPull::answerWindow);
        QVERIFY(pull.takeAnswer());
        QVERIFY(!pull.takeAnswer());
        pull.open();
        clock.advance(RdClipboardPull::answerWindow + std::chrono::milliseconds(1));
        QVERIFY(!pull.takeAnswer());
        pull.open();
        pull.cancel();
        QVERIFY(!pull.takeAnswer());
    }

    void configurationUsesTheCallsServersOrTheConfiguredStunServer()
    {
        {
            const ScopedEnv unset("TALVO_STUN_URL", std::nullopt);
            ServerDefaults::resetCachedEnvironmentForTesting();
            const RtcConfiguration none = RdPeerLink::configurationFor({});
            QCOMPARE(none.iceServers.size(), 1);
            QCOMPARE(none.iceServers.first().urls, QString(ServerDefaults::builtInStunServerUrl));
            QCOMPARE(none.toMap().value(QStringLiteral("sdpSemantics")).toString(), QStringLiteral("unified-plan"));
        }
        {
            const ScopedEnv without("TALVO_STUN_URL", QByteArray("none"));
            ServerDefaults::resetCachedEnvironmentForTesting();
            QVERIFY(RdPeerLink::configurationFor({}).iceServers.isEmpty());
        }
        const RtcConfiguration relayed = RdPeerLink::configurationFor(
            {{QStringLiteral("turn:turn.example:3478"), QStringLiteral("user"), QStringLiteral("secret")},
             {QStringLiteral("stun:stun.example:3478"), std::nullopt, std::nullopt}});
        QCOMPARE(relayed.iceServers,
                 (QList<RtcIceServer>{
                     {QStringLiteral("turn:turn.example:3478"), QStringLiteral("user"), QStringLiteral("secret")},
                     {QStringLiteral("stun:stun.example:3478"), std::nullopt, std::nullopt}}));
        QCOMPARE(relayed.iceTransportPolicy, RtcIceTransportPolicy::all);
    }
};

TALVO_TEST_GUILESS_MAIN(TestRemoteDesktopParts)
#include "tst_remotedesktopparts.moc"
