/*
 * Checks the engine's building blocks one at a time, with no connection, display or second peer.
 * Each test makes its own objects, and time passes when it advances its own fake clock. What they
 * share is the cached environment, which is reset after each function, so their order does not
 * matter. Most of the cases sit on a limit: the last value that is accepted and the first that is
 * not.
 */
#include "protocol/ServerDefaults.h"
#include "remote/RdClipboardPull.h"
#include "remote/RdMessageQueue.h"
#include "remote/RdPeerLink.h"
#include "remote/RdPeerNumbers.h"
#include "remote/RdSessionHolder.h"
#include "remote/RdSessionSnapshot.h"
#include "support/FakeClock.h"
#include "support/ScopedEnv.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <limits>

// The small parts of the remote desktop engine: the session record and its holder, the viewer's
// clipboard request window, the peer connection's configuration, the reading of a peer's numbers and
// the bound on the file messages that wait.

class TestRemoteDesktopParts : public QObject
{
    Q_OBJECT

private:
    // Gives values that differ from the empty ones, the error text included, so that a copy which
    // loses a field shows it. The file channel's state stays at its default for a test to change.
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

    // A change names the fields to set, and a field left out means "as before", not "empty". It
    // follows that an error text, once set, outlives each such copy.
    void aCopyChangesWhatIsGivenAndClearsNothing()
    {
        const RdSessionSnapshot original = _session();
        QCOMPARE(original.copyWith({}), original);
        // Designated initialisers have to follow the order in which the members are declared, so a
        // new field belongs in its place here and not at the end.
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

    // These texts are written out for others to read, so renaming an enumerator must not change
    // them.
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
        // Declared after the holder and the list, the subscription is destroyed before both, so
        // its callback cannot reach a list that is gone.
        const Subscription subscription = holder.stateChanges().subscribe(
            [&seen](const std::optional<RdSessionSnapshot> &snapshot) { seen.append(snapshot); });
        // Without a session there is nothing to change: the update is dropped and no subscriber is
        // told.
        holder.update({.state = RdSessionState::ended});
        QVERIFY(seen.isEmpty());
        // The generation changes with begin() and clear() but not with update(). A value
        // remembered from before therefore tells whether the session was replaced, not merely
        // altered.
        const quint64 before = holder.generation();
        holder.begin(_session());
        QVERIFY(holder.generation() != before);
        QVERIFY(holder.isLive());
        holder.update({.screenWidth = 800});
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.last()->screenWidth, std::optional(800));
        const quint64 during = holder.generation();
        // An ended session is still the current one but no longer live; it stays readable until
        // clear().
        holder.update({.state = RdSessionState::ended});
        QVERIFY(!holder.isLive());
        QCOMPARE(holder.generation(), during);
        // Takes the session away without telling subscribers: the three entries are from begin()
        // and the two updates that followed it.
        holder.clear();
        QVERIFY(!holder.current());
        QVERIFY(holder.generation() != during);
        QCOMPARE(seen.size(), 3);
        // Once disposed, the holder must stay silent even when late work begins a session or
        // publishes input.
        holder.markDisposed();
        holder.begin(_session());
        holder.publishInput(QStringLiteral("{}"));
        QCOMPARE(seen.size(), 3);
    }

    void aPullTakesOneAnswerWithinThirtySeconds()
    {
        FakeClock clock;
        RdClipboardPull pull(clock);
        // With no pull open, an answer is refused.
        QVERIFY(!pull.takeAnswer());
        pull.open();
        // The window includes its last moment: an answer after exactly answerWindow is taken, and
        // one a millisecond later, as below, is not. Taking it closes the window, so the next try
        // fails.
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

    // The columns hold what three readings make of one number: exact refuses a fraction, truncated
    // cuts it off, and both refuse a value outside the range; clamped cuts too but moves such a
    // value to the nearer bound.
    void aPeersNumbersBecomeIntegersOnlyWithinTheirRange_data()
    {
        using Whole = std::optional<qint64>;
        constexpr qint64 top = std::numeric_limits<qint64>::max();
        constexpr qint64 bottom = std::numeric_limits<qint64>::min();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double infinity = std::numeric_limits<double>::infinity();
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("min");
        QTest::addColumn<qint64>("max");
        QTest::addColumn<Whole>("exact");
        QTest::addColumn<Whole>("truncated");
        QTest::addColumn<Whole>("clamped");
        QTest::newRow("within") << 65.0 << qint64(0) << qint64(255) << Whole(65) << Whole(65) << Whole(65);
        QTest::newRow("a fraction") << 2.7 << qint64(-3) << qint64(3) << Whole() << Whole(2) << Whole(2);
        // Cut towards zero: -2.7 becomes -2, where rounding down would give -3.
        QTest::newRow("a negative fraction") << -2.7 << qint64(-3) << qint64(3) << Whole() << Whole(-2) << Whole(-2);
        QTest::newRow("the top") << 255.0 << qint64(0) << qint64(255) << Whole(255) << Whole(255) << Whole(255);
        QTest::newRow("above") << 256.0 << qint64(0) << qint64(255) << Whole() << Whole() << Whole(255);
        QTest::newRow("below") << -1.0 << qint64(0) << qint64(255) << Whole() << Whole() << Whole(0);
        // Converting a double that does not fit into qint64 is undefined in C++, so the range has
        // to be checked before the conversion and not on its result.
        QTest::newRow("beyond 64 bits") << 1e300 << bottom << top << Whole() << Whole() << Whole(top);
        QTest::newRow("below 64 bits") << -1e300 << bottom << top << Whole() << Whole() << Whole(bottom);
        // The largest qint64 is 2^63 - 1, which no double can hold; as a double it rounds to 2^63.
        // This value therefore equals the upper bound when compared as a double, and has to come
        // out as the bound itself without being converted.
        QTest::newRow("two to the 63") << 9223372036854775808.0 << qint64(0) << top << Whole(top) << Whole(top)
                                       << Whole(top);
        // Doubles of this size are 1024 apart, and this is 2^63 - 1024, the last one that can be
        // converted. It must pass unchanged and not be drawn up to the bound.
        QTest::newRow("just below two to the 63")
            << 9223372036854774784.0 << qint64(0) << top << Whole(9223372036854774784) << Whole(9223372036854774784)
            << Whole(9223372036854774784);
        QTest::newRow("infinity") << infinity << bottom << top << Whole() << Whole() << Whole(top);
        // Comparisons with NaN are false, so a range check written as "below or above" lets it
        // through. It has no nearer bound either, so even clamped gives nothing.
        QTest::newRow("not a number") << nan << bottom << top << Whole() << Whole() << Whole();
    }

    void aPeersNumbersBecomeIntegersOnlyWithinTheirRange()
    {
        QFETCH(double, value);
        QFETCH(qint64, min);
        QFETCH(qint64, max);
        QFETCH(std::optional<qint64>, exact);
        QFETCH(std::optional<qint64>, truncated);
        QFETCH(std::optional<qint64>, clamped);
        QCOMPARE(RdPeerNumbers::exact(value, min, max), exact);
        QCOMPARE(RdPeerNumbers::truncated(value, min, max), truncated);
        QCOMPARE(RdPeerNumbers::clamped(value, min, max), clamped);
    }

    void messagesWaitInOrderWithinTheirBounds_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<qsizetype>("fitting");
        // The second column is how many messages just fit. One byte each reaches the limit on
        // their number long before the one on bytes.
        QTest::newRow("small ones, by number") << QByteArray(1, 'x') << RdMessageQueue::maxMessages;
        // With 65536 bytes each the bytes run out first. The quotient has to stay below
        // maxMessages, or this row would test the number again.
        QTest::newRow("large ones, by bytes") << QByteArray(65536, 'x') << qsizetype(RdMessageQueue::maxBytes / 65536);
    }

    void messagesWaitInOrderWithinTheirBounds()
    {
        QFETCH(QByteArray, message);
        QFETCH(qsizetype, fitting);
        RdMessageQueue queue;
        // Text and binary messages share the queue, and each comes out as the kind it went in.
        QVERIFY(queue.push(QStringLiteral("first")));
        QCOMPARE(queue.take(), std::optional<RdMessageQueue::Message>(QStringLiteral("first")));
        QVERIFY(queue.isEmpty());
        // The message taken above must no longer count: if it did, the last of these would not
        // fit.
        for (qsizetype i = 0; i < fitting; ++i) {
            QVERIFY(queue.push(message));
        }
        // Taking one makes room for one.
        QCOMPARE(queue.take(), std::optional<RdMessageQueue::Message>(message));
        QVERIFY(queue.push(message));
        // One more is over the bound: it and everything waiting are dropped.
        QVERIFY(!queue.push(message));
        QVERIFY(queue.isEmpty());
        QCOMPARE(queue.take(), std::nullopt);
        // The overflow must also reset the count of bytes, or the emptied queue would go on
        // refusing messages.
        QVERIFY(queue.push(QStringLiteral("after")));
        QCOMPARE(queue.take(), std::optional<RdMessageQueue::Message>(QStringLiteral("after")));
    }

    void configurationUsesTheCallsServersOrTheConfiguredStunServer()
    {
        {
            const ScopedEnv unset("TALVO_STUN_URL", std::nullopt);
            // The environment is read once and then kept, so the reset has to come after the
            // variable is changed; before it, an old value could still be used.
            ServerDefaults::resetCachedEnvironmentForTesting();
            const RtcConfiguration none = RdPeerLink::configurationFor({});
            // An empty list of servers and no variable lead to the built-in STUN server.
            QCOMPARE(none.iceServers.size(), 1);
            QCOMPARE(none.iceServers.first().urls, QString(ServerDefaults::builtInStunServerUrl));
            QCOMPARE(none.toMap().value(QStringLiteral("sdpSemantics")).toString(), QStringLiteral("unified-plan"));
        }
        {
            // "none" is not the same as unset: it turns the STUN server off and leaves the list
            // empty.
            const ScopedEnv without("TALVO_STUN_URL", QByteArray("none"));
            ServerDefaults::resetCachedEnvironmentForTesting();
            QVERIFY(RdPeerLink::configurationFor({}).iceServers.isEmpty());
        }
        // Servers that come with the call are used as given, in their order and with their
        // credentials; a STUN entry has none, so its fields stay empty.
        const RtcConfiguration relayed = RdPeerLink::configurationFor(
            {{QStringLiteral("turn:turn.example:3478"), QStringLiteral("user"), QStringLiteral("secret")},
             {QStringLiteral("stun:stun.example:3478"), std::nullopt, std::nullopt}});
        QCOMPARE(relayed.iceServers,
                 (QList<RtcIceServer>{
                     {QStringLiteral("turn:turn.example:3478"), QStringLiteral("user"), QStringLiteral("secret")},
                     {QStringLiteral("stun:stun.example:3478"), std::nullopt, std::nullopt}}));
        // A TURN server among them does not force the relay: direct routes are still tried.
        QCOMPARE(relayed.iceTransportPolicy, RtcIceTransportPolicy::all);
    }
};

TALVO_TEST_GUILESS_MAIN(TestRemoteDesktopParts)
#include "tst_remotedesktopparts.moc"
