/*
 * Runs two call engines against each other over an in-process signal relay and checks what they
 * report: state snapshots, logged events, played buffers and diagnostics. A test sets switches,
 * media failures or relay rules first, then attaches one or both engines to a call, since these
 * settings shape the set-up. What an engine sends goes through the relay to the other engine, or a
 * test hands a signal straight to handleRemoteSignal. Media and networking run in real time, so
 * results that arrive on their own are polled for with a timeout, while the statistics test also
 * drives a fake clock. Relay and peers are built anew for each test and share no state between
 * tests.
 */
#include "CallErrorMetaType.h"
#include "calls/VoiceCallService.h"
#include "calls/VoiceCallSetupException.h"
#include "calls/rtc/VideoRenderer.h"
#include "support/CallSignalRelay.h"
#include "support/CallTestPeer.h"
#include "support/FakeClock.h"
#include "support/TestAsync.h"
#include "support/TestIceServers.h"
#include "support/TestMediaSources.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QTest>

// Two call engines joined by a signal relay, capturing test signals, on loopback without ICE
// servers of their own: whole calls and the engine's edge cases.

Q_DECLARE_METATYPE(CallMediaType)

namespace {

// Upper limit in real time for each polled condition. The wait ends as soon as the condition
// holds, so a generous value costs time only when a test fails.
constexpr int serviceCallTimeoutMs = 30000;
// Both sides attach under the same id, because an engine in a call drops signals that carry
// another one.
const QString serviceCallId = QStringLiteral("call-1");

} // namespace

// Qt Test runs init and cleanup around each test, and for a test with a _data slot around each of
// its rows, so a row never sees the peers of the row before.
class TestVoiceCallService : public QObject
{
    Q_OBJECT

private:
    // Declared before the peers because their send functions are made by it; members are destroyed
    // in reverse order, so the relay also goes last when cleanup did not run.
    std::unique_ptr<CallSignalRelay> _relay;
    std::unique_ptr<CallTestPeer> _caller;
    std::unique_ptr<CallTestPeer> _callee;

    // The callee attaches first, so it is already in the call when the caller's offer arrives. The
    // boolean picks the offering side: false for the callee, true for the caller. A test that
    // needs signals to arrive before the callee's call attaches the engines itself.
    void _attachBoth(CallMediaType mediaType)
    {
        TestAsync::run(_callee->engine().attachCall(serviceCallId, TestIceServers::loopbackOnly(), false, mediaType));
        TestAsync::run(_caller->engine().attachCall(serviceCallId, TestIceServers::loopbackOnly(), true, mediaType));
    }

    bool _bothConnected() const { return _caller->isConnected() && _callee->isConnected(); }

private Q_SLOTS:
    void init()
    {
        // The order matters: the peers take their send functions from the relay at construction,
        // and the relay can be joined to the engines only once both exist.
        _relay = std::make_unique<CallSignalRelay>();
        _caller = std::make_unique<CallTestPeer>(_relay->sendSignalFrom(CallSignalRelay::Side::caller));
        _callee = std::make_unique<CallTestPeer>(_relay->sendSignalFrom(CallSignalRelay::Side::callee));
        _relay->join(&_caller->engine(), &_callee->engine());
    }

    void cleanup()
    {
        // The peers go before the relay, as their engines send through functions the relay made.
        _caller.reset();
        _callee.reset();
        _relay.reset();
    }

    void callsConnectWithRemoteMedia_data()
    {
        QTest::addColumn<CallMediaType>("mediaType");
        QTest::newRow("voice") << CallMediaType::voice;
        QTest::newRow("video") << CallMediaType::video;
    }

    // Runs the whole path from attach to playing media for both media types. The caller and the
    // callee must end up with the same picture, so the same checks run on each.
    void callsConnectWithRemoteMedia()
    {
        QFETCH(CallMediaType, mediaType);
        _attachBoth(mediaType);
        // Decides both what must arrive and what must not: a voice call has to report
        // hasRemoteVideo as false, a video call as true.
        const bool video = mediaType == CallMediaType::video;
        QTRY_VERIFY_WITH_TIMEOUT(_bothConnected(), serviceCallTimeoutMs);
        for (CallTestPeer *peer : {_caller.get(), _callee.get()}) {
            // Connected with the first track that brings media; the other one may come a moment later.
            QTRY_VERIFY_WITH_TIMEOUT(peer->snapshots().last()->hasRemoteAudio
                                         && peer->snapshots().last()->hasRemoteVideo == video,
                                     serviceCallTimeoutMs);
            const auto snapshot = peer->snapshots().last();
            // The speaker follows the media type when nobody has touched it: on for video, off for
            // voice.
            QCOMPARE(snapshot->speakerOn, video);
            QVERIFY(snapshot->iceRoute);
            // Without any relay server the only possible route is a direct one.
            QVERIFY(!snapshot->iceRoute->isRelayRoute());
            // A connected state alone does not prove sound, so the count of buffers that reached
            // the output has to pass 5.
            QTRY_VERIFY_WITH_TIMEOUT(peer->output().buffersPlayed() > 5, serviceCallTimeoutMs);
            // No call debug switch: the route is kept, but not logged as events.
            QVERIFY(peer->events(QStringLiteral("ice_route")).isEmpty());
            if (video) {
                VideoRenderer *remote = peer->engine().remoteVideoRenderer();
                QVERIFY(remote && remote->hasSource());
                // Having a source only shows that the track was hooked up; rendered frames show
                // that pictures were decoded.
                QTRY_VERIFY_WITH_TIMEOUT(remote->framesRendered() > 2, serviceCallTimeoutMs);
                QVERIFY(peer->engine().localVideoRenderer()->hasSource());
            }
        }
        // Connected only once media flows: waitingRemote and connecting came first.
        QVERIFY(_caller->reported(VoiceCallTransportState::preparing));
        // The two sides take different paths: the offering side has to wait for the remote one,
        // while the answering side goes to connecting once it has an offer.
        QVERIFY(_caller->reported(VoiceCallTransportState::waitingRemote));
        QVERIFY(_callee->reported(VoiceCallTransportState::connecting));
    }

    void mutedMicrophoneSendsSilence()
    {
        _attachBoth(CallMediaType::voice);
        QTRY_VERIFY_WITH_TIMEOUT(_bothConnected(), serviceCallTimeoutMs);
        TestAsync::run(_caller->engine().setMuted(true));
        // Read after setMuted has finished, so the growth counted below belongs to the muted
        // stretch. With 40 buffers played by now, the wait ends at 61.
        const quint64 before = _callee->output().buffersPlayed();
        // Silence still arrives and plays: the other side keeps hearing from this one.
        QTRY_VERIFY_WITH_TIMEOUT(_callee->output().buffersPlayed() > before + 20, serviceCallTimeoutMs);
        QVERIFY(_callee->isConnected());
    }

    void statisticsPollRunsForTheWholeCallOnlyWithASwitch_data()
    {
        QTest::addColumn<bool>("diagnostics");
        QTest::newRow("no switch: until media flow is seen") << false;
        QTest::newRow("call diagnostics: the whole call") << true;
    }

    // Shows when the statistics poll stops. Without a switch it is no longer running once media
    // flow has been seen; with call diagnostics it goes on, which the number of new snapshots per
    // clock step makes visible.
    void statisticsPollRunsForTheWholeCallOnlyWithASwitch()
    {
        QFETCH(bool, diagnostics);
        // In place before the call is attached, so that the engine's poll runs on this clock and
        // moves only when the test advances it.
        ScopedFakeClock fake;
        _caller->switches.callDiagnostics = diagnostics;
        _attachBoth(CallMediaType::voice);
        // The clock stands still: no poll ran, the state changes and the arriving tracks found the flow.
        QTRY_VERIFY_WITH_TIMEOUT(_bothConnected(), serviceCallTimeoutMs);
        // Route reads started by the last state changes may still report; let them finish.
        const auto quietFor300Ms = [this] {
            // True only if a full 300 ms of real time added no snapshot. The surrounding wait
            // calls it again after a false result, so a late route read just starts another quiet
            // period.
            const qsizetype seen = _caller->snapshots().size();
            QTest::qWait(300);
            return _caller->snapshots().size() == seen;
        };
        QTRY_VERIFY_WITH_TIMEOUT(quietFor300Ms(), serviceCallTimeoutMs);
        // The baseline for all five ticks. Taken any earlier, a late snapshot could pass for one
        // made by the poll.
        const qsizetype before = _caller->snapshots().size();
        // Every pass reports the state again: each tick of a running poll adds a snapshot.
        for (int tick = 1; tick <= 5; ++tick) {
            // Exactly one interval per step, so a running poll comes due once each time.
            fake.clock.advance(VoiceCallService::statsPollInterval);
            if (diagnostics) {
                // The sum is compared, not the single step: after tick 3 at least 3 snapshots must
                // have been added. More are allowed, since a pass may also lead to a route report.
                QTRY_VERIFY_WITH_TIMEOUT(_caller->snapshots().size() - before >= tick, serviceCallTimeoutMs);
            } else {
                // There is nothing to wait for when no snapshot is expected, so a short real wait
                // gives a wrong one time to appear before the count is compared.
                QTest::qWait(50);
                QCOMPARE(_caller->snapshots().size() - before, 0);
            }
        }
        // The route events are tied to the same switch: the list is empty exactly when diagnostics
        // is false.
        QCOMPARE(_caller->events(QStringLiteral("ice_route")).isEmpty(), !diagnostics);
    }

    // Signals that reach an engine without a call are kept until one is attached, and then only
    // those with the matching call id are used.
    void signalsBeforeTheCallWaitForIt()
    {
        // An earlier call's leftovers and a stray signal queue up with the real ones.
        CallSignalEvent stray;
        stray.callId = QStringLiteral("other-call");
        stray.signalType = CallSignalType::offer;
        // Text that cannot be parsed as a session description: if the stray offer were applied
        // after all, it would show up as a remote_signal_failed event.
        stray.sdp = QStringLiteral("not a description");
        TestAsync::run(_callee->engine().handleRemoteSignal(stray));
        TestAsync::run(_caller->engine().attachCall(serviceCallId, TestIceServers::loopbackOnly(), true, CallMediaType::voice));
        // More than one signal means that something besides the first has gone out too, so the
        // callee has several to keep in order before it attaches.
        QTRY_VERIFY_WITH_TIMEOUT(_relay->sentBy(CallSignalRelay::Side::caller).size() > 1, serviceCallTimeoutMs);
        // Lets pending events run, so that signals already sent can reach the callee while it
        // still has no call.
        QTest::qWait(0);
        TestAsync::run(_callee->engine().attachCall(serviceCallId, TestIceServers::loopbackOnly(), false, CallMediaType::voice));
        QTRY_VERIFY_WITH_TIMEOUT(_bothConnected(), serviceCallTimeoutMs);
        QVERIFY(_callee->events(QStringLiteral("remote_signal_failed")).isEmpty());
        // One answer for the one real offer; a second would mean that the stray offer, or the same
        // offer twice, had been answered.
        QCOMPARE(_callee->events(QStringLiteral("local_answer_created")).size(), 1);
    }

    void ignoresSignalsOfAnotherCall()
    {
        _attachBoth(CallMediaType::voice);
        QTRY_VERIFY_WITH_TIMEOUT(_bothConnected(), serviceCallTimeoutMs);
        // The call's own signals have been counted by now. The foreign offer must not even be
        // logged as received, so the number has to stay as it is.
        const int before = _callee->events(QStringLiteral("remote_signal")).size();
        CallSignalEvent other;
        other.callId = QStringLiteral("other-call");
        other.signalType = CallSignalType::offer;
        other.sdp = QStringLiteral("v=0");
        TestAsync::run(_callee->engine().handleRemoteSignal(other));
        QCOMPARE(_callee->events(QStringLiteral("remote_signal")).size(), before);
        QVERIFY(_callee->isConnected());
    }

    // Replays the callee's real answer to a caller that has already applied it. With no offer
    // open, the engine must record the duplicate and leave the running connection alone.
    void ignoresAnAnswerNobodyWaitsFor()
    {
        _attachBoth(CallMediaType::voice);
        QTRY_VERIFY_WITH_TIMEOUT(_bothConnected(), serviceCallTimeoutMs);
        const auto &sent = _relay->sentBy(CallSignalRelay::Side::callee);
        const auto answer = std::find_if(sent.begin(), sent.end(),
                                         [](const auto &s) { return s.signalType == CallSignalType::answer; });
        QVERIFY(answer != sent.end());
        // The relay keeps what was sent, and eventOf turns that outbound signal into the form in
        // which the other side receives it.
        TestAsync::run(_caller->engine().handleRemoteSignal(CallSignalRelay::eventOf(*answer)));
        const auto ignored = _caller->events(QStringLiteral("duplicate_remote_answer_ignored"));
        QCOMPARE(ignored.size(), 1);
        // The logged length ties the event to the replayed answer and not to some other signal.
        QCOMPARE(ignored.first().value(QStringLiteral("sdpLength")).toInt(), int(answer->sdp->size()));
        QVERIFY(_caller->isConnected());
    }

    void candidatesBeforeTheDescriptionAreAddedAfterIt()
    {
        // Only the caller's candidates cross, and before its offer: the call connects only if the
        // callee adds them once the offer is applied.
        _relay->dropCandidatesFrom(CallSignalRelay::Side::callee);
        // The callee's candidates are dropped and the caller's offer is held back, so the caller's
        // candidates overtake it. The hold has to be set before the attach, or the offer could
        // slip through.
        _relay->hold([](const CallSignalOutbound &signal) { return signal.signalType == CallSignalType::offer; });
        TestAsync::run(_callee->engine().attachCall(serviceCallId, TestIceServers::loopbackOnly(), false, CallMediaType::voice));
        TestAsync::run(_caller->engine().attachCall(serviceCallId, TestIceServers::loopbackOnly(), true, CallMediaType::voice));
        // With the offer held, whatever the callee has logged by now arrived ahead of the
        // description it depends on.
        QTRY_VERIFY_WITH_TIMEOUT(_callee->events(QStringLiteral("remote_signal")).size() >= 2, serviceCallTimeoutMs);
        // Candidates alone must not move the callee to connecting; that takes the offer, which is
        // released next.
        QVERIFY(!_callee->reported(VoiceCallTransportState::connecting));
        _relay->releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(_bothConnected(), serviceCallTimeoutMs);
    }

    void secondAttachEndsTheFirstCall()
    {
        TestAsync::run(_caller->engine().attachCall(QStringLiteral("first"), TestIceServers::loopbackOnly(), true, CallMediaType::voice));
        TestAsync::run(_caller->engine().attachCall(QStringLiteral("second"), TestIceServers::loopbackOnly(), true, CallMediaType::video));
        const auto &snapshots = _caller->snapshots();
        // An empty snapshot marks the end of a call, so the list reads: snapshots of "first", one
        // empty entry, snapshots of "second". Its neighbours on both sides show that the calls do
        // not overlap.
        const auto ended = std::find(snapshots.begin(), snapshots.end(), std::nullopt);
        QVERIFY(ended != snapshots.end());
        QCOMPARE((ended - 1)->value().callId, QStringLiteral("first"));
        QCOMPARE((ended + 1)->value().callId, QStringLiteral("second"));
        const auto ends = _caller->events(QStringLiteral("end_call"));
        QCOMPARE(ends.size(), 1);
        QCOMPARE(ends.first().value(QStringLiteral("callId")).toString(), QStringLiteral("first"));
        QCOMPARE(_caller->engine().currentSnapshot()->callId, QStringLiteral("second"));
    }

    // A repeated attach with the same id has to leave the call as it is: still one source, one
    // peer connection and no end_call. This is what sets it apart from an attach with a different
    // id.
    void attachingTheSameCallAgainKeepsItsMedia()
    {
        TestAsync::run(_caller->engine().attachCall(serviceCallId, TestIceServers::loopbackOnly(), false, CallMediaType::voice));
        TestAsync::run(_caller->engine().attachCall(serviceCallId, TestIceServers::loopbackOnly(), false, CallMediaType::voice));
        QCOMPARE(_caller->sources().sourcesMade(), 1);
        QCOMPARE(_caller->events(QStringLiteral("peer_connection_config")).size(), 1);
        QVERIFY(_caller->events(QStringLiteral("end_call")).isEmpty());
    }

    // Each entry point must still run to its end on a disposed engine, without a snapshot, a
    // current call or a captured source. Callers may therefore have work under way while the
    // engine is being disposed.
    void nothingHappensAfterDispose()
    {
        _caller->dispose();
        TestAsync::run(_caller->engine().attachCall(serviceCallId, TestIceServers::loopbackOnly(), true, CallMediaType::voice));
        TestAsync::run(_caller->engine().warmUp(CallMediaType::voice));
        CallSignalEvent offer;
        offer.callId = serviceCallId;
        offer.signalType = CallSignalType::offer;
        offer.sdp = QStringLiteral("v=0");
        TestAsync::run(_caller->engine().handleRemoteSignal(offer));
        QVERIFY(_caller->snapshots().isEmpty());
        QVERIFY(!_caller->engine().currentSnapshot());
        QCOMPARE(_caller->sources().sourcesMade(), 0);
    }

    void muteSilencesOnlyTheMicrophone()
    {
        TestAsync::run(_caller->engine().attachCall(serviceCallId, TestIceServers::loopbackOnly(), true, CallMediaType::video));
        // The first snapshot shows the default of a video call, before setSpeakerOn(false) changes
        // it below.
        QVERIFY(_caller->snapshots().first()->speakerOn);
        TestAsync::run(_caller->engine().setMuted(true));
        TestAsync::run(_caller->engine().setSpeakerOn(false));
        const auto last = _caller->snapshots().last();
        QVERIFY(last->isMuted);
        QVERIFY(!last->speakerOn);
        const auto report = TestAsync::run(_caller->engine().collectDiagnostics());
        QCOMPARE(report->localTracks.size(), 2);
        for (const auto &track : report->localTracks) {
            // Expects enabled to be true for the video track and false for the audio track, so one
            // comparison covers both: muting must not stop the camera.
            QCOMPARE(track.enabled, track.kind == QLatin1String("video"));
        }
        QCOMPARE(_caller->events(QStringLiteral("set_muted")).first().value(QStringLiteral("value")).toBool(), true);
        QCOMPARE(_caller->events(QStringLiteral("set_speaker")).first().value(QStringLiteral("value")).toBool(), false);
    }

    void voiceCallStartsWithTheSpeakerOff()
    {
        TestAsync::run(_caller->engine().attachCall(serviceCallId, TestIceServers::loopbackOnly(), true, CallMediaType::voice));
        // The first snapshot is checked, not the last, because the default has to be right from
        // the first report on.
        QVERIFY(!_caller->snapshots().first()->speakerOn);
        QVERIFY(!_caller->snapshots().first()->isMuted);
    }

    void warmUpIsReusedAndReleased()
    {
        TestAsync::run(_caller->engine().warmUp(CallMediaType::voice));
        QCOMPARE(_caller->sources().sourcesMade(), 1);
        QCOMPARE(_caller->events(QStringLiteral("warm_up_ready")).size(), 0); // no report without a call
        TestAsync::run(_caller->engine().attachCall(serviceCallId, TestIceServers::loopbackOnly(), true, CallMediaType::voice));
        // Still 1: the attach took over the source the warm-up had made. A second capture would
        // have raised it to 2.
        QCOMPARE(_caller->sources().sourcesMade(), 1);
        const auto report = TestAsync::run(_caller->engine().collectDiagnostics());
        QCOMPARE(report->localTracks.size(), 1);
        // A warmed-up track must not stay disabled once the call uses it, or the other side would
        // hear nothing.
        QVERIFY(report->localTracks.first().enabled);
        QCOMPARE(_caller->events(QStringLiteral("warm_up_ready")).size(), 1);

        // Warmed up, never attached, ended: released, so the next warm-up captures anew.
        TestAsync::run(_caller->engine().endCall());
        TestAsync::run(_caller->engine().warmUp(CallMediaType::voice));
        QCOMPARE(_caller->sources().sourcesMade(), 2);
        // This time no call is attached, only a warm-up. If endCall kept its source, the next
        // warm-up would reuse it and the count would stay at 2.
        TestAsync::run(_caller->engine().endCall());
        TestAsync::run(_caller->engine().warmUp(CallMediaType::voice));
        QCOMPARE(_caller->sources().sourcesMade(), 3);
    }

    void failedWarmUpIsOnlyRecorded()
    {
        _caller->sources().failWith(RtcMediaKind::audio, QStringLiteral("microphone (audio) device not found"));
        // Returns normally although the microphone fails: a warm-up is only preparation, so the
        // error neither reaches the caller as an exception nor shows up as a failed snapshot.
        TestAsync::run(_caller->engine().warmUp(CallMediaType::voice));
        QVERIFY(_caller->snapshots().isEmpty());
        _caller->sources().failWith(RtcMediaKind::audio, QString());
    }

    void refusedCameraFailsAVideoCallsSetUp_data()
    {
        QTest::addColumn<bool>("diagnostics");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<VoiceCallErrorCode>("code");
        QTest::addColumn<QString>("text");
        // The same refusal serves both camera rows, so they differ only in the switch: the raw
        // text, with its device path, goes into the message only when call diagnostics are on.
        const QString refused = QStringLiteral("camera (video) permission denied: cannot open /dev/video0");
        QTest::newRow("camera, no diagnostics") << false << refused << VoiceCallErrorCode::cameraPermissionDenied
                                                << QStringLiteral("camera_permission_denied | step=getUserMedia");
        QTest::newRow("camera, diagnostics")
            << true << refused << VoiceCallErrorCode::cameraPermissionDenied
            << QStringLiteral("camera_permission_denied | raw=") + refused + QStringLiteral(" | step=getUserMedia");
        // A missing device maps to a code of its own, apart from a refused permission, though both
        // come from the same step.
        QTest::newRow("no camera") << false << QStringLiteral("camera (video) device not found")
                                   << VoiceCallErrorCode::mediaDeviceUnavailable
                                   << QStringLiteral("media_device_unavailable | step=getUserMedia");
    }

    // A set-up failure is reported in three ways that must agree: the exception from attachCall,
    // the last snapshot and the setup_failed event.
    void refusedCameraFailsAVideoCallsSetUp()
    {
        QFETCH(bool, diagnostics);
        QFETCH(QString, failure);
        QFETCH(VoiceCallErrorCode, code);
        QFETCH(QString, text);
        // Switch and failure are set before the attach, which opens the camera and builds the
        // error text.
        _caller->switches.callDiagnostics = diagnostics;
        _caller->sources().failWith(RtcMediaKind::video, failure);
        try {
            TestAsync::run(_caller->engine().attachCall(serviceCallId, TestIceServers::loopbackOnly(), true, CallMediaType::video));
            // Reached only if attachCall did not throw; QFAIL then leaves the test, so the checks
            // below run only after a failure.
            QFAIL("set-up succeeded");
        } catch (const VoiceCallSetupException &e) {
            QCOMPARE(e.code(), code);
            QCOMPARE(e.message(), text);
        }
        const auto failed = _caller->snapshots().last();
        QCOMPARE(failed->state, VoiceCallTransportState::failed);
        QCOMPARE(failed->errorCode, std::optional(code));
        QCOMPARE(failed->errorText, std::optional(text));
        const auto setupFailed = _caller->events(QStringLiteral("setup_failed"));
        QCOMPARE(setupFailed.first().value(QStringLiteral("step")).toString(), QStringLiteral("getUserMedia"));
    }

    void callWithoutAMicrophoneReportsTheDeviceUnavailable()
    {
        // The real capture on a machine without a microphone (a build machine).
        if (systemHasDevice("Audio/Source")) {
            QSKIP("this machine has a microphone");
        }
        // Built directly and not through CallTestPeer, whose sources are test signals. The
        // switches are all at their defaults, so the message below has no raw part.
        VoiceCallService engine(_relay->sendSignalFrom(CallSignalRelay::Side::caller),
                                VoiceCallServiceOptions{nullptr, nullptr, [] { return VoiceCallSwitches{}; }});
        try {
            TestAsync::run(engine.attachCall(serviceCallId, TestIceServers::loopbackOnly(), true, CallMediaType::voice));
            QFAIL("set-up succeeded");
        } catch (const VoiceCallSetupException &e) {
            QCOMPARE(e.code(), VoiceCallErrorCode::mediaDeviceUnavailable);
            QCOMPARE(e.message(), QStringLiteral("media_device_unavailable | step=getUserMedia"));
        }
        // Run to its end here, while the engine still exists, before the local object goes out of
        // scope.
        TestAsync::run(engine.dispose());
    }

    // A forced mode must fail at set-up when the server list has nothing that fits it, and must
    // not fall back to another route.
    void forcedRelayWithoutTurnServerFails()
    {
        _caller->switches.forceRelay = true;
        // A STUN server only tells a client its public address and relays nothing, so it cannot
        // serve a forced relay.
        const QList<CallIceServer> stunOnly{{QStringLiteral("stun:127.0.0.1:3478"), {}, {}}};
        QVERIFY_THROWS_EXCEPTION(
            VoiceCallSetupException,
            TestAsync::run(_caller->engine().attachCall(serviceCallId, stunOnly, true, CallMediaType::voice)));
        QCOMPARE(_caller->snapshots().last()->errorText,
                 std::optional(QStringLiteral("relay_unavailable | step=createPeerConnection")));
        // Now the second switch is set and the first is not: TURNS is forced. The plain TURN
        // server below would have satisfied the first case but does not count as a secure relay.
        _caller->switches = {false, true, false};
        const QList<CallIceServer> turnOnly{
            {QStringLiteral("turn:127.0.0.1:3478"), QStringLiteral("u"), QStringLiteral("p")}};
        // A new call id, so this attach is a set-up of its own and not a repeat of the failed one.
        QVERIFY_THROWS_EXCEPTION(VoiceCallSetupException,
                                 TestAsync::run(_caller->engine().attachCall(QStringLiteral("call-2"), turnOnly, true,
                                                                             CallMediaType::voice)));
        QCOMPARE(_caller->snapshots().last()->errorText,
                 std::optional(QStringLiteral("secure_relay_unavailable | step=createPeerConnection")));
    }

    void malformedRemoteSignalReportsFailure()
    {
        TestAsync::run(_callee->engine().attachCall(serviceCallId, TestIceServers::loopbackOnly(), false, CallMediaType::voice));
        CallSignalEvent offer;
        offer.callId = serviceCallId;
        offer.signalType = CallSignalType::offer;
        offer.sdp = QStringLiteral("garbage");
        // Unlike a failed attach, a bad signal does not throw: the call is already set up, so the
        // failure is reported through the last snapshot and an event. The error text accordingly
        // names no set-up step.
        TestAsync::run(_callee->engine().handleRemoteSignal(offer));
        const auto failed = _callee->snapshots().last();
        QCOMPARE(failed->state, VoiceCallTransportState::failed);
        QCOMPARE(failed->errorCode, std::optional(VoiceCallErrorCode::connectionFailed));
        QCOMPARE(failed->errorText, std::optional(QStringLiteral("connection_error_during_call")));
        QCOMPARE(
            _callee->events(QStringLiteral("remote_signal_failed")).first().value(QStringLiteral("signalType")).toInt(),
            1);
    }

    // Diagnostics are often wanted only after a call went badly, so the report of an ended call
    // stays readable until the next call begins.
    void diagnosticsOutliveTheCall()
    {
        _attachBoth(CallMediaType::voice);
        QTRY_VERIFY_WITH_TIMEOUT(_bothConnected(), serviceCallTimeoutMs);
        TestAsync::run(_caller->engine().endCall());
        // The call is over for the listener, with an empty last snapshot, while the report below
        // still holds its final state.
        QVERIFY(!_caller->snapshots().last());
        const auto report = TestAsync::run(_caller->engine().collectDiagnostics());
        QVERIFY(report);
        QCOMPARE(report->callId, std::optional(serviceCallId));
        QCOMPARE(report->events.last().type, QStringLiteral("end_call"));
        // The state from just before the end is kept, not the empty one that followed it.
        QCOMPARE(report->currentSnapshot->state, VoiceCallTransportState::connected);
        QVERIFY(!report->stats.isEmpty());
        QCOMPARE(report->remoteTracks.size(), 1);
        // A new call forgets it.
        TestAsync::run(_caller->engine().attachCall(QStringLiteral("call-2"), TestIceServers::loopbackOnly(), true, CallMediaType::voice));
        TestAsync::run(_caller->engine().endCall());
        // The second call has ended as well, so its id shows that the kept report was replaced and
        // not merely hidden while the call was running.
        QCOMPARE(TestAsync::run(_caller->engine().collectDiagnostics())->callId,
                 std::optional(QStringLiteral("call-2")));
    }
};

TALVO_TEST_GUILESS_MAIN(TestVoiceCallService)
#include "tst_voicecallservice.moc"
