/*
 * Drives a single engine through its session calls and checks the snapshots, hang-ups, offers and
 * connections that result. The test peer records snapshots and hang-ups, the send function
 * collects outbound signals, and a factory counts the connections made or refuses to make them.
 * Since no other engine answers, a session here gets no further than connecting. Each test has a
 * new engine, signal list and fake clock, so the counts start from zero.
 */
#include "calls/rtc/RtcException.h"
#include "calls/rtc/RtcPeerConnection.h"
#include "platform/AsyncTask.h"
#include "platform/StateError.h"
#include "remote/RdRtcFactory.h"
#include "remote/RemoteDesktopService.h"
#include "remote/X11ScreenSource.h"
#include "support/FakeClock.h"
#include "support/RecordingHostChannel.h"
#include "support/RemoteDesktopTestPeer.h"
#include "support/TestAsync.h"
#include "support/TestIceServers.h"
#include "support/TestRegistry.h"

#include <QTest>

// One engine without a peer: starting, replacing and ending sessions, failed starts, and the
// operations that need a session or a role. Its signals go to a list.

namespace {

const QString callA = QStringLiteral("call-a");
const QString callB = QStringLiteral("call-b");

// Makes real connections, counts them, and can refuse to.
class CountingRtcFactory : public RdRtcFactory
{
public:
    std::unique_ptr<RtcPeerConnection> createPeerConnection(const RtcConfiguration &configuration,
                                                            const RtcPeerConnectionOptions &options) override
    {
        // Thrown before the count goes up, so made holds only the connections that were really
        // asked of the base factory.
        if (refuse) {
            throw RtcException(QStringLiteral("webrtcbin did not start"));
        }
        ++made;
        return RdRtcFactory::createPeerConnection(configuration, options);
    }

    int made = 0;
    bool refuse = false;
};

} // namespace

class TestRemoteDesktopSession : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScopedFakeClock> _fakeClock;
    // Shared with the engine's setup, so a test can still switch refusal on, or read the count,
    // after the peer was built.
    std::shared_ptr<CountingRtcFactory> _rtc;
    QList<CallSignalOutbound> _sent;
    std::unique_ptr<RemoteDesktopTestPeer> _peer;

    RemoteDesktopService &_engine() { return _peer->engine(); }

    int _offersSent() const
    {
        return int(std::count_if(_sent.begin(), _sent.end(),
                                 [](const CallSignalOutbound &s) { return s.signalType == CallSignalType::offer; }));
    }

    QList<RdSessionState> _states() const
    {
        QList<RdSessionState> states;
        for (const auto &snapshot : _peer->snapshots()) {
            // An empty snapshot counts as ended, so a session that vanished without a last record
            // would still show in the list.
            states.append(snapshot ? snapshot->state : RdSessionState::ended);
        }
        return states;
    }

private Q_SLOTS:
    void init()
    {
        _fakeClock = std::make_unique<ScopedFakeClock>();
        _rtc = std::make_shared<CountingRtcFactory>();
        _sent.clear();
        _peer = std::make_unique<RemoteDesktopTestPeer>(
            [this](CallSignalOutbound signal) -> QCoro::Task<> {
                // The co_return below is what makes this lambda a coroutine; the signal is stored
                // and the send is finished, with nothing to wait for.
                _sent.append(signal);
                co_return;
            },
            RemoteDesktopTestPeer::Setup{std::make_shared<X11ScreenSource>(QString()), nullptr, _rtc});
    }

    void cleanup()
    {
        _peer.reset();
        _fakeClock.reset();
    }

    void aPendingRequestForTheSameCallKeepsItsConnection()
    {
        // A request alone makes no connection: the session is pending and has no renderer. The
        // start for the same call then turns it into a connecting one and sends the offer.
        TestAsync::run(_engine().beginOutgoingRequest(callA, QStringLiteral("Host"), 7));
        QCOMPARE(_engine().currentSession()->state, RdSessionState::pending);
        QCOMPARE(_engine().currentSession()->fileChannelState, RdFileChannelState::connecting);
        QVERIFY(!_engine().currentSession()->renderer);
        TestAsync::run(_engine().startAsViewer(callA, TestIceServers::loopbackOnly(), QStringLiteral("Host"), 7));
        QCOMPARE(_engine().currentSession()->state, RdSessionState::connecting);
        QVERIFY(_engine().currentSession()->renderer);
        QCOMPARE(_offersSent(), 1);

        // Asking again for the same call takes the state back to pending and stores the new peer
        // name, yet the connection and offer counts stay at 1: the existing link is kept, not
        // rebuilt.
        TestAsync::run(_engine().beginOutgoingRequest(callA, QStringLiteral("Host again"), 7));
        QCOMPARE(_engine().currentSession()->state, RdSessionState::pending);
        QCOMPARE(_engine().currentSession()->peerName, QStringLiteral("Host again"));
        QCOMPARE(_rtc->made, 1);
        QCOMPARE(_offersSent(), 1);
        // Another call replaces the session without an ended record for the old one.
        TestAsync::run(_engine().beginOutgoingRequest(callB, QStringLiteral("Other"), 8));
        QCOMPARE(_engine().currentSession()->callId, callB);
        // One entry per step: first request, start, repeated request, other call. An ended entry
        // before the last one would mean that the replaced session had been announced as over.
        QCOMPARE(_states(),
                 (QList<RdSessionState>{RdSessionState::pending, RdSessionState::connecting, RdSessionState::pending,
                                        RdSessionState::pending}));
        QVERIFY(_peer->hangups().isEmpty());
    }

    void twoEndsAtOnceHangUpOnce()
    {
        TestAsync::run(_engine().beginOutgoingRequest(callA, QStringLiteral("Host"), 7));
        // Hang-ups now wait until released, which keeps the first end under way while the second
        // one arrives.
        _peer->holdHangups();
        bool firstDone = false;
        bool secondDone = false;
        // Everything comes in as a parameter because a coroutine keeps its parameters in its own
        // frame, while captures stay in the lambda object, which might be gone when the coroutine
        // resumes.
        auto end = [](RemoteDesktopService *engine, bool notify, bool *done) -> QCoro::Task<> {
            co_await engine->endSession(notify);
            *done = true;
        };
        startDetached(end(&_engine(), true, &firstDone), QStringLiteral("test.end"));
        startDetached(end(&_engine(), true, &secondDone), QStringLiteral("test.end"));
        QTRY_COMPARE(_peer->hangups(), QStringList{callA});
        // The second end must wait for the hang-up the first one started. Returning early would
        // tell its caller that the call is over while the hang-up is still open.
        QVERIFY(!firstDone && !secondDone);
        // The session is already cleared while the hang-up is pending, so a slow answer does not
        // keep it on show.
        QVERIFY(!_engine().currentSession());
        _peer->releaseHangups();
        QTRY_VERIFY(firstDone && secondDone);
        QCOMPARE(_peer->hangups(), QStringList{callA});
        QCOMPARE(_peer->snapshots().last()->state, RdSessionState::ended);
        QCOMPARE(_peer->snapshots().last()->fileAccessMode, RdFileAccessMode::none);
        // A later end with nothing to end hangs nothing up.
        TestAsync::run(_engine().endSession());
        QCOMPARE(_peer->hangups(), QStringList{callA});
    }

    void aFailedHangUpReachesEveryWaiter()
    {
        TestAsync::run(_engine().beginOutgoingRequest(callA, QStringLiteral("Host"), 7));
        _peer->failHangupsWith(QStringLiteral("server gone"));
        // The failure reaches the caller, but it does not bring the session back: the checks below
        // find it cleared and its last snapshot ended.
        QVERIFY_THROWS_EXCEPTION(StateError, TestAsync::run(_engine().endSession()));
        QVERIFY(!_engine().currentSession());
        QCOMPARE(_peer->snapshots().last()->state, RdSessionState::ended);
    }

    void aHostStartWithoutADisplayEndsWithItsError()
    {
        // Caught by hand because the message is compared too; the macro used elsewhere checks only
        // the exception's type.
        try {
            TestAsync::run(_engine().acceptAsHost(callA, TestIceServers::loopbackOnly(), QStringLiteral("Viewer"), 9));
            QFAIL("the start did not fail");
        } catch (const StateError &error) {
            QCOMPARE(error.message(), QStringLiteral("No desktop screen source is available for capture."));
        }
        // Unlike an ordinary end, a failed start leaves its session as the current one, in the
        // ended state, so that the error text can still be read.
        const auto session = _engine().currentSession();
        QVERIFY(session);
        QCOMPARE(session->state, RdSessionState::ended);
        QCOMPARE(session->role, RdRole::host);
        // The session's text carries the prefix "Bad state: ", which message() of the same
        // exception leaves out.
        QCOMPARE(session->errorText,
                 std::optional(QStringLiteral("Bad state: No desktop screen source is available for capture.")));
        // The screen is looked for before any connection is made, so a failed host start has none
        // to tear down.
        QCOMPARE(_rtc->made, 0);
        // It stays until the next end, which hangs up only when asked.
        TestAsync::run(_engine().endSession(false));
        QVERIFY(!_engine().currentSession());
        QVERIFY(_peer->hangups().isEmpty());
    }

    void aViewerStartThatFailsIsNotThrown()
    {
        _rtc->refuse = true;
        // A failed host start throws, a failed viewer start does not. TestAsync::run passes
        // exceptions on, so getting past this line is part of the check; the error is found in the
        // session only.
        TestAsync::run(_engine().startAsViewer(callA, TestIceServers::loopbackOnly(), QStringLiteral("Host"), 7));
        const auto session = _engine().currentSession();
        QVERIFY(session);
        QCOMPARE(session->state, RdSessionState::ended);
        QCOMPARE(session->errorText, std::optional(QStringLiteral("webrtcbin did not start")));
        QVERIFY(_peer->hangups().isEmpty());
        // Signals of an ended session are not applied.
        TestAsync::run(_engine().handleRemoteSignal(CallSignalType::answer, QStringLiteral("v=0"), std::nullopt,
                                                    std::nullopt, std::nullopt));
    }

    void signalsWithoutAConnectionAreDropped()
    {
        // First with no session at all, then below with a pending one that has no connection yet.
        // In both cases the signal must neither throw nor cause a connection to be made.
        TestAsync::run(_engine().handleRemoteSignal(CallSignalType::offer, QStringLiteral("v=0"), std::nullopt,
                                                    std::nullopt, std::nullopt));
        TestAsync::run(_engine().beginOutgoingRequest(callA, QStringLiteral("Host"), 7));
        TestAsync::run(_engine().handleRemoteSignal(CallSignalType::iceCandidate, std::nullopt,
                                                    QStringLiteral("candidate:1 1 udp 1 127.0.0.1 5000 typ host"),
                                                    QStringLiteral("video0"), 0));
        TestAsync::run(_engine().handleRemoteSignal(CallSignalType::answer, QStringLiteral("v=0"), std::nullopt,
                                                    std::nullopt, std::nullopt));
        QCOMPARE(_rtc->made, 0);
        QCOMPARE(_engine().currentSession()->state, RdSessionState::pending);
        // Nothing to send on: dropped without a failure.
        _engine().sendInputEvent({{QStringLiteral("t"), QStringLiteral("mm")}});
        _engine().sendControlMessage({{QStringLiteral("t"), QStringLiteral("quality")}});
    }

    void clipboardRequestsBelongToTheViewer()
    {
        const QString text = QStringLiteral("Remote clipboard sync is available only in the viewer window.");
        QVERIFY_THROWS_EXCEPTION(StateError, TestAsync::run(_engine().requestRemoteClipboardToLocal()));
        // This start is meant to fail. It leaves an ended session with the host role, which is
        // enough to reach the role check below.
        try {
            TestAsync::run(_engine().acceptAsHost(callA, TestIceServers::loopbackOnly(), QStringLiteral("Viewer"), 9));
        } catch (const StateError &) {}
        try {
            TestAsync::run(_engine().requestRemoteClipboardToLocal());
            QFAIL("a host asked for the viewer's clipboard");
        } catch (const StateError &error) {
            QCOMPARE(error.message(), text);
        }
        // A pending request already has the viewer's role, so the call below goes through without
        // an exception although no connection exists.
        TestAsync::run(_engine().beginOutgoingRequest(callB, QStringLiteral("Host"), 7));
        TestAsync::run(_engine().requestRemoteClipboardToLocal());
    }

    void nothingIsEmittedOnceDisposed()
    {
        TestAsync::run(_engine().beginOutgoingRequest(callA, QStringLiteral("Host"), 7));
        bool closed = false;
        // Only the third callback is given, the one run when the stream completes; dispose must
        // close the stream and not just fall silent.
        const Subscription subscription = _engine().onStateChanged().subscribe({}, {}, [&closed] { closed = true; });
        const qsizetype before = _peer->snapshots().size();
        TestAsync::run(_engine().dispose());
        QVERIFY(closed);
        // Disposing drops the pending session without a last ended snapshot and without a hang-up.
        // The calls that follow must return quietly and leave the count where it is.
        QCOMPARE(_peer->snapshots().size(), before);
        QVERIFY(_peer->hangups().isEmpty());
        TestAsync::run(_engine().beginOutgoingRequest(callB, QStringLiteral("Host"), 7));
        TestAsync::run(_engine().handleRemoteSignal(CallSignalType::offer, QStringLiteral("v=0"), std::nullopt,
                                                    std::nullopt, std::nullopt));
        QCOMPARE(_peer->snapshots().size(), before);
        QVERIFY(!_engine().currentSession());
    }
};

TALVO_TEST_GUILESS_MAIN(TestRemoteDesktopSession)
#include "tst_remotedesktopsession.moc"
