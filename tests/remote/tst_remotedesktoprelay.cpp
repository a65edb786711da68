/*
 * Puts a host and a viewer engine in one process and checks what they do when the relay server
 * between them stops. Before each test the fixture starts a new coturn, joins the peers through a
 * signal relay and waits until both are active, so a test body begins with a working session. The
 * tests then move fake time on by hand for the timers, with real waits in between for packets and
 * connections.
 */
#include "remote/RdPeerLink.h"
#include "remote/RemoteDesktopService.h"
#include "remote/X11ScreenSource.h"
#include "support/CallSignalRelay.h"
#include "support/FakeClock.h"
#include "support/RecordingHostChannel.h"
#include "support/RemoteDesktopTestPeer.h"
#include "support/TestAsync.h"
#include "support/TestCoturn.h"
#include "support/TestRegistry.h"
#include "support/TestXvfb.h"

#include <QTest>

// A session relayed through a coturn of the test's own (only relayed candidates pass), on a fake
// process clock: when the relay goes, both sides turn reconnecting, rebuild after 5 s and become
// active again once the relay is back; left without it, the 60 s deadline ends the session.

namespace {

// Real milliseconds, for waits on actual connections. These waits do not move the fake clock, so
// no reconnect deadline runs out during them.
constexpr int relayWaitMs = 60000;
const QString relayCallId = QStringLiteral("rd-relay");

} // namespace

class TestRemoteDesktopRelay : public QObject
{
    Q_OBJECT

private:
    TestXvfb _xvfb;
    std::unique_ptr<ScopedFakeClock> _fakeClock;
    std::unique_ptr<TestCoturn> _coturn;
    std::unique_ptr<CallSignalRelay> _relay;
    std::unique_ptr<RemoteDesktopTestPeer> _viewer;
    std::unique_ptr<RemoteDesktopTestPeer> _host;
    // Fake time of the viewer's first reconnecting state, empty until then. The rebuild delay is
    // measured from here, not from the moment the server stopped.
    std::optional<qint64> _viewerReconnectingAtMs;
    Subscription _viewerStates;

    bool _both(RdSessionState state) const { return _viewer->state() == state && _host->state() == state; }

    // Lets fake seconds pass, with real time between them for the packets that still come.
    void _passSeconds(int seconds, const std::function<bool()> &until = {})
    {
        // The condition is asked before each step, so one that already holds costs no time. The
        // loop does not tell why it ended; callers check the condition again.
        for (int second = 0; second < seconds && !(until && until()); ++second) {
            _fakeClock->clock.advance(std::chrono::milliseconds(1000));
            QTest::qWait(20);
        }
    }

    // The relay stops; the watchdogs, counting on the fake clock, hear nothing any more.
    void _loseTheRelay()
    {
        _coturn->stop();
        _passSeconds(30, [this] {
            return _viewer->reported(RdSessionState::reconnecting) && _host->reported(RdSessionState::reconnecting);
        });
        QVERIFY(_viewer->reported(RdSessionState::reconnecting));
        QVERIFY(_host->reported(RdSessionState::reconnecting));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(_xvfb.start(), qPrintable(_xvfb.output())); }
    void cleanupTestCase() { _xvfb.stop(); }

    void init()
    {
        // The clock comes first and goes last in cleanup, so everything built in between starts
        // and ends on fake time.
        _fakeClock = std::make_unique<ScopedFakeClock>();
        _coturn = std::make_unique<TestCoturn>();
        QVERIFY2(_coturn->start(), qPrintable(_coturn->output()));
        _relay = std::make_unique<CallSignalRelay>();
        // Set before the engines start: both peers run on one machine and could otherwise connect
        // directly, and stopping coturn would then change nothing.
        _relay->passOnlyRelayCandidates(true);
        _viewer = std::make_unique<RemoteDesktopTestPeer>(_relay->sendSignalFrom(CallSignalRelay::Side::caller),
                                                          RemoteDesktopTestPeer::Setup{});
        _host = std::make_unique<RemoteDesktopTestPeer>(
            _relay->sendSignalFrom(CallSignalRelay::Side::callee),
            RemoteDesktopTestPeer::Setup{std::make_shared<X11ScreenSource>(_xvfb.displayName()),
                                         RecordingHostChannel().channel(), nullptr});
        // Each peer was built with a send function of the relay, and the relay needs the deliver
        // functions of both, so the loop can close only here.
        _relay->join(_viewer->deliver(), _host->deliver());
        _viewerReconnectingAtMs.reset();
        _viewerStates = _viewer->engine().onStateChanged().subscribe([this](const auto &snapshot) {
            if (snapshot && snapshot->state == RdSessionState::reconnecting && !_viewerReconnectingAtMs) {
                _viewerReconnectingAtMs = _fakeClock->clock.nowMs();
            }
        });
        const QList<CallIceServer> servers{_coturn->turnServer()};
        // The host accepts first, so that it is there when the viewer's start sends the offer.
        TestAsync::run(_host->engine().acceptAsHost(relayCallId, servers, QStringLiteral("Viewer"), 1001));
        TestAsync::run(_viewer->engine().startAsViewer(relayCallId, servers, QStringLiteral("Host"), 1002));
        QTRY_VERIFY_WITH_TIMEOUT(_both(RdSessionState::active), relayWaitMs);
    }

    void cleanup()
    {
        _viewerStates.cancel();
        _viewer.reset();
        _host.reset();
        _relay.reset();
        _coturn.reset();
        _fakeClock.reset();
    }

    void aLostRelayRebuildsAfterFiveSecondsAndComesBack()
    {
        _loseTheRelay();
        QVERIFY(_viewerReconnectingAtMs);
        const int offers = _relay->offersSeen();
        QVERIFY2(_coturn->restart(), qPrintable(_coturn->output()));
        const auto untilViewerDelay = [this](qint64 offsetMs) {
            // The target is absolute, so time that passed since the loss is not waited for twice.
            // With reconnecting noted at 12000 ms, the first call aims at 16900 and the second at
            // 17000, a step of 100 ms. The max keeps the clock from going back.
            const qint64 target = *_viewerReconnectingAtMs + offsetMs;
            _fakeClock->clock.advance(
                std::chrono::milliseconds(std::max<qint64>(0, target - _fakeClock->clock.nowMs())));
            QTest::qWait(50);
        };
        untilViewerDelay(RdPeerLink::reconnectDelay.count() - 100);
        QCOMPARE(_relay->offersSeen(), offers);
        untilViewerDelay(RdPeerLink::reconnectDelay.count());
        QTRY_COMPARE_WITH_TIMEOUT(_relay->offersSeen(), offers + 1, relayWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(_both(RdSessionState::active), relayWaitMs);
        QCOMPARE(_viewer->engine().currentSession()->fileChannelState, RdFileChannelState::ready);
        QVERIFY(_viewer->hangups().isEmpty() && _host->hangups().isEmpty());
    }

    void withoutTheRelayTheDeadlineEndsTheSessionAndHangsUpOnce()
    {
        _loseTheRelay();
        _passSeconds(RdPeerLink::reconnectDeadline.count() / 1000 + 5,
                     [this] { return !_viewer->engine().currentSession() && !_host->engine().currentSession(); });
        QTRY_VERIFY_WITH_TIMEOUT(!_viewer->engine().currentSession() && !_host->engine().currentSession(), relayWaitMs);
        QCOMPARE(_viewer->hangups(), QStringList{relayCallId});
        QCOMPARE(_host->hangups(), QStringList{relayCallId});
        QCOMPARE(_viewer->snapshots().last()->state, RdSessionState::ended);
        QCOMPARE(_host->snapshots().last()->state, RdSessionState::ended);
        // Longer than the deadline itself, so a timer left running would fire here and show up as
        // a second hang-up.
        _passSeconds(70);
        QCOMPARE(_viewer->hangups().size(), 1);
        QCOMPARE(_host->hangups().size(), 1);
    }
};

TALVO_TEST_GUILESS_MAIN(TestRemoteDesktopRelay)
#include "tst_remotedesktoprelay.moc"
