#include "calls/VoiceCallService.h"
#include "calls/rtc/PipelineTeardown.h"
#include "calls/rtc/RtcConfiguration.h"
#include "support/CallSignalRelay.h"
#include "support/CallTestPeer.h"
#include "support/FakeClock.h"
#include "support/TestAsync.h"
#include "support/TestCoturn.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Calls through a coturn relay of the test's own: forced relay and TURNS routes with their
// diagnostics, the fallback that rebuilds the offering side's peer connection in the next mode,
// and a relay that goes away mid-call.

namespace {

constexpr int relayCallTimeoutMs = 30000;
const QString relayCallId = QStringLiteral("call-relay");

} // namespace

class TestVoiceCallRelay : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestCoturn> _coturn;
    std::unique_ptr<ScopedFakeClock> _fakeClock;
    std::unique_ptr<CallSignalRelay> _relay;
    std::unique_ptr<CallTestPeer> _caller;
    std::unique_ptr<CallTestPeer> _callee;

    void _peers()
    {
        _relay = std::make_unique<CallSignalRelay>();
        _caller = std::make_unique<CallTestPeer>(_relay->sendSignalFrom(CallSignalRelay::Side::caller));
        _callee = std::make_unique<CallTestPeer>(_relay->sendSignalFrom(CallSignalRelay::Side::callee));
        _relay->join(&_caller->engine(), &_callee->engine());
    }

    void _attachBoth(const QList<CallIceServer> &servers, CallMediaType mediaType = CallMediaType::voice)
    {
        TestAsync::run(_callee->engine().attachCall(relayCallId, servers, false, mediaType));
        TestAsync::run(_caller->engine().attachCall(relayCallId, servers, true, mediaType));
    }

    bool _bothConnected() const { return _caller->isConnected() && _callee->isConnected(); }

    static int _answersReceivedBy(CallTestPeer &peer)
    {
        const QList<QJsonObject> received = peer.events(QStringLiteral("remote_signal"));
        return int(std::count_if(received.begin(), received.end(), [](const QJsonObject &signal) {
            return signal.value(QStringLiteral("signalType")).toInt() == int(CallSignalType::answer);
        }));
    }

    // Waits until the caller has the callee's first answer. The fake clock jumps to a fallback at
    // once, where a real call has the answer well within the 8 s before it; a relay offer that
    // overtook the first offer at the callee would leave that one unanswered.
    bool _firstAnswerArrived()
    {
        return QTest::qWaitFor([this] { return _answersReceivedBy(*_caller) >= 1; }, relayCallTimeoutMs);
    }

    static std::optional<VoiceCallIceRouteSnapshot> _route(const CallTestPeer &peer)
    {
        return peer.snapshots().last()->iceRoute;
    }

private Q_SLOTS:
    void init()
    {
        _coturn = std::make_unique<TestCoturn>();
        QVERIFY2(_coturn->start(), qPrintable(_coturn->output()));
    }

    void cleanup()
    {
        _caller.reset();
        _callee.reset();
        _relay.reset();
        _fakeClock.reset();
        _coturn.reset();
    }

    void forcedRelayModesRouteThroughTheRelay_data()
    {
        QTest::addColumn<bool>("forceTurns");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("relayProtocol");
        QTest::newRow("force relay") << false << QStringLiteral("relay") << QStringLiteral("udp");
        QTest::newRow("force TURNS") << true << QStringLiteral("secureRelay") << QStringLiteral("tls");
    }

    void forcedRelayModesRouteThroughTheRelay()
    {
        QFETCH(bool, forceTurns);
        QFETCH(QString, mode);
        QFETCH(QString, relayProtocol);
        _peers();
        for (CallTestPeer *peer : {_caller.get(), _callee.get()}) {
            peer->switches = {!forceTurns, forceTurns, false};
        }
        // With TURN and TURNS both, ICE may settle on either relay: force relay gets plain TURN only.
        _attachBoth(forceTurns ? QList{_coturn->turnServer(), _coturn->turnsServer()} : QList{_coturn->turnServer()});
        QTRY_VERIFY_WITH_TIMEOUT(_bothConnected(), relayCallTimeoutMs);
        for (CallTestPeer *peer : {_caller.get(), _callee.get()}) {
            QTRY_VERIFY_WITH_TIMEOUT(_route(*peer) && _route(*peer)->isRelayRoute() && _route(*peer)->pairId
                                         && !_route(*peer)->pairId->startsWith(QLatin1String("inferred-")),
                                     relayCallTimeoutMs);
            QCOMPARE(_route(*peer)->relayProtocol, std::optional(relayProtocol));
            QCOMPARE(_route(*peer)->localCandidateType, std::optional(QStringLiteral("relay")));
        }
        // Only relayed candidates went out.
        for (const auto side : {CallSignalRelay::Side::caller, CallSignalRelay::Side::callee}) {
            for (const CallSignalOutbound &signal : _relay->sentBy(side)) {
                QVERIFY(signal.signalType != CallSignalType::iceCandidate
                        || signal.candidate->contains(QLatin1String(" typ relay")));
            }
        }

        const auto report = TestAsync::run(_caller->engine().collectDiagnostics());
        QVERIFY(report);
        QCOMPARE(report->iceMode, mode);
        QVERIFY(report->iceModeForced);
        QVERIFY(report->controlsIceRecovery);
        QVERIFY(report->remoteDescriptionApplied);
        QCOMPARE(report->currentSnapshot->state, VoiceCallTransportState::connected);
        QCOMPARE(report->localTracks.size(), 1);
        QCOMPARE(report->remoteTracks.size(), 1);
        QStringList types;
        for (const auto &stats : report->stats) {
            QVERIFY2(VoiceCallDiagnostics::keepsStatsType(stats.type), qPrintable(stats.type));
            types.append(stats.type);
        }
        for (const char *type :
             {"transport", "candidate-pair", "local-candidate", "remote-candidate", "inbound-rtp", "outbound-rtp"}) {
            QVERIFY2(types.contains(QLatin1String(type)), type);
        }
        const auto local = std::find_if(report->stats.begin(), report->stats.end(), [](const auto &s) {
            return s.type == QLatin1String("local-candidate")
                && s.values.value(QStringLiteral("candidateType")) == QStringLiteral("relay");
        });
        QVERIFY(local != report->stats.end());
        QCOMPARE(local->values.value(QStringLiteral("relayProtocol")).toString(), relayProtocol);
        const QJsonObject json = QJsonDocument::fromJson(report->toJson().toCompactJson()).object();
        QCOMPARE(json.value(QStringLiteral("currentSnapshot"))
                     .toObject()
                     .value(QStringLiteral("iceRoute"))
                     .toObject()
                     .value(QStringLiteral("relayProtocol")),
                 QJsonValue(relayProtocol));

        // The call debug switches add the route to the event log.
        const auto routes = _caller->events(QStringLiteral("ice_route"));
        QVERIFY(!routes.isEmpty());
        QVERIFY(
            routes.last().value(QStringLiteral("route")).toString().contains(QStringLiteral("relay=") + relayProtocol));
        const auto config = _caller->events(QStringLiteral("peer_connection_config"));
        QCOMPARE(config.size(), 1);
        QCOMPARE(config.first().value(QStringLiteral("mode")).toString(), mode);
        QVERIFY(config.first().value(QStringLiteral("relayPolicyRequested")).toBool());
        // Forced from the start: relayed candidates only, by policy as well as by filter.
        QCOMPARE(_caller->engine().peerConnectionConfiguration()->iceTransportPolicy, RtcIceTransportPolicy::relay);
    }

    void fallbackRebuildsInRelayModeAfterEightSeconds()
    {
        _fakeClock = std::make_unique<ScopedFakeClock>();
        _peers();
        _relay->dropCandidatesOfFirstNegotiations(1);
        _attachBoth({_coturn->turnServer(), _coturn->turnsServer()});
        QCOMPARE(_caller->engine().peerConnectionConfiguration()->iceTransportPolicy, RtcIceTransportPolicy::all);
        QVERIFY(_firstAnswerArrived());

        _fakeClock->clock.advance(std::chrono::milliseconds(7900));
        QVERIFY(_caller->events(QStringLiteral("ice_recovery")).isEmpty());
        _fakeClock->clock.advance(std::chrono::milliseconds(200));
        const auto recoveries = _caller->events(QStringLiteral("ice_recovery"));
        QCOMPARE(recoveries.size(), 1);
        QCOMPARE(recoveries.first().value(QStringLiteral("reason")).toString(), QStringLiteral("timeout"));
        QCOMPARE(recoveries.first().value(QStringLiteral("from")).toString(), QStringLiteral("normal"));
        QCOMPARE(recoveries.first().value(QStringLiteral("to")).toString(), QStringLiteral("relay"));
        QCOMPARE(_caller->engine().peerConnectionConfiguration()->iceTransportPolicy, RtcIceTransportPolicy::relay);

        QTRY_VERIFY_WITH_TIMEOUT(_bothConnected(), relayCallTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(_route(*_caller) && _route(*_caller)->isRelayRoute(), relayCallTimeoutMs);
        // On a loaded machine the relayed checks may time out once more; the failure then steps on.
        const auto steps = _caller->events(QStringLiteral("ice_recovery"));
        for (qsizetype i = 1; i < steps.size(); ++i) {
            QVERIFY(steps[i].value(QStringLiteral("reason")).toString().endsWith(QLatin1String("-failed")));
        }
        // The answering side rebuilt in its own mode and never started a recovery of its own.
        QVERIFY(_callee->events(QStringLiteral("ice_recovery")).isEmpty());
        const auto calleeConfigs = _callee->events(QStringLiteral("peer_connection_config"));
        QCOMPARE(calleeConfigs.size(), 1 + steps.size());
        for (const auto &config : calleeConfigs) {
            QCOMPARE(config.value(QStringLiteral("mode")).toString(), QStringLiteral("normal"));
        }
    }

    void secondFallbackStepsOnToSecureRelay()
    {
        _fakeClock = std::make_unique<ScopedFakeClock>();
        _peers();
        _relay->dropCandidatesOfFirstNegotiations(2);
        _attachBoth({_coturn->turnServer(), _coturn->turnsServer()});
        QVERIFY(_firstAnswerArrived());
        _fakeClock->clock.advance(VoiceCallService::iceFallbackDelay);
        QTRY_COMPARE_WITH_TIMEOUT(_caller->events(QStringLiteral("ice_recovery_offer_sent")).size(), 1, relayCallTimeoutMs);
        // Signals carry no negotiation number: an answer to the relay offer that arrived after the
        // next offer would be taken for its answer. The callee answers well within the fallback
        // delay in a real call; a loaded test machine needs to be waited for.
        QTRY_COMPARE_WITH_TIMEOUT(_answersReceivedBy(*_caller), 2, relayCallTimeoutMs);
        _fakeClock->clock.advance(VoiceCallService::iceFallbackDelay);
        QTRY_COMPARE_WITH_TIMEOUT(_caller->events(QStringLiteral("ice_recovery_offer_sent")).size(), 2, relayCallTimeoutMs);
        const auto recoveries = _caller->events(QStringLiteral("ice_recovery"));
        QCOMPARE(recoveries.last().value(QStringLiteral("from")).toString(), QStringLiteral("relay"));
        QCOMPARE(recoveries.last().value(QStringLiteral("to")).toString(), QStringLiteral("secureRelay"));
        QCOMPARE(_caller->engine().peerConnectionConfiguration()->iceTransportPolicy, RtcIceTransportPolicy::all);
        QCOMPARE(_caller->engine().peerConnectionConfiguration()->iceServers.size(), 1);

        QTRY_VERIFY_WITH_TIMEOUT(_bothConnected(), relayCallTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(_route(*_caller) && _route(*_caller)->relayProtocol == QStringLiteral("tls"),
                                 relayCallTimeoutMs);
        // No further mode: no timer left to fire.
        _fakeClock->clock.advance(VoiceCallService::iceFallbackDelay * 2);
        QCOMPARE(_caller->events(QStringLiteral("ice_recovery")).size(), 2);
        QVERIFY(_callee->events(QStringLiteral("ice_recovery")).isEmpty());
    }

    void lostRelayFailsBothSidesAndRecoversOnce()
    {
        _fakeClock = std::make_unique<ScopedFakeClock>();
        _peers();
        _relay->passOnlyRelayCandidates(true);
        _attachBoth({_coturn->turnServer()});
        QTRY_VERIFY_WITH_TIMEOUT(_bothConnected(), relayCallTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(_route(*_caller) && _route(*_caller)->isRelayRoute(), relayCallTimeoutMs);

        _coturn->stop();
        // The watchdog counts five seconds on the fake clock without a packet from the peer.
        for (int second = 0; second < 30
             && !(_caller->reported(VoiceCallTransportState::failed)
                  && _callee->reported(VoiceCallTransportState::failed));
             ++second) {
            _fakeClock->clock.advance(std::chrono::seconds(1));
            QTest::qWait(20);
        }
        QVERIFY(_caller->reported(VoiceCallTransportState::failed));
        QVERIFY(_callee->reported(VoiceCallTransportState::failed));
        QTRY_COMPARE_WITH_TIMEOUT(_caller->events(QStringLiteral("ice_recovery")).size(), 1, relayCallTimeoutMs);
        for (int second = 0; second < 20; ++second) {
            _fakeClock->clock.advance(std::chrono::seconds(1));
            QTest::qWait(10);
        }
        const auto recoveries = _caller->events(QStringLiteral("ice_recovery"));
        QCOMPARE(recoveries.size(), 1);
        QVERIFY(recoveries.first().value(QStringLiteral("reason")).toString().endsWith(QLatin1String("-failed")));
        QVERIFY(_callee->events(QStringLiteral("ice_recovery")).isEmpty());

        // The connection the recovery replaced still gives its relay allocation back to a server
        // that is gone; disposing waits for that too, so no pipeline outlives its service.
        _caller->dispose();
        _callee->dispose();
        QCOMPARE(pipelineTeardownsInFlight(), 0);
    }
};

TALVO_TEST_GUILESS_MAIN(TestVoiceCallRelay)
#include "tst_voicecallrelay.moc"
