// Call media on loopback, side by side with a bare webrtcbin pair that the benchmark builds itself
// (test tone, Opus, the two webrtcbins wired directly):
// - set-up: from attachCall on both engines to both connected, direct and relayed through coturn
//   (forced relay), and from the fallback step to relay mode to both connected, beside the bare
//   pair's time from its offer to the first RTP packet received on both sides (ice: 0 loopback
//   candidates alone, 1 relay only, 2 the run command's relays beside the host candidates);
// - mouth to ear: a tone burst switched on at the caller's test source until the callee's output
//   plays it, with the jitter buffer latency each side runs with;
// - set-up as the run command has it: the TURN and TURNS relays the development server hands out
//   with every call and no STUN server switched off, from attachCall to both connected, and whether
//   the call connected directly (not through the relay), beside the bare pair;
// - receiving a 720p video call held for 20 s: the callee's CPU time and minor page faults per
//   second with the caller in a process of its own (the callee sends its own camera back, as in
//   any video call), beside the frame source alone (720p frames at the call's rate through a
//   renderer) in the same run.

#include "BareDescriptionExchange.h"
#include "EnvironmentAsRun.h"
#include "PeerProcess.h"
#include "ReceivingCost.h"

#include "calls/VoiceCallService.h"
#include "calls/rtc/AudioOutput.h"
#include "calls/rtc/GstSupport.h"
#include "calls/rtc/IceAgentSetup.h"
#include "calls/rtc/LocalMediaStream.h"
#include "calls/rtc/MediaConstraints.h"
#include "calls/rtc/MediaSourceFactory.h"
#include "calls/rtc/RtcPeerConnection.h"
#include "calls/rtc/VideoRenderer.h"
#include "platform/AsyncTask.h"
#include "platform/FreedMemory.h"
#include "support/CallSignalRelay.h"
#include "support/FakeClock.h"
#include "support/TestAsync.h"
#include "support/TestCoturn.h"
#include "support/TestIceServers.h"
#include "support/TestMediaSources.h"

#include <benchmark/benchmark.h>

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QGuiApplication>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <iostream>
#include <memory>

namespace {

constexpr int waitMs = 30000;
constexpr double toneVolume = 0.5;
// A played buffer counts as the burst when a sample reaches a tenth of the tone's amplitude.
constexpr int loudSample = int(32767 * toneVolume / 10);

TestCoturn *coturn = nullptr;

gint64 nowUs()
{
    return g_get_monotonic_time();
}

// --- the tone: a test source whose volume the benchmark turns up, and a sink that notices it

struct ToneTimes
{
    std::atomic<gint64> sentUs{0};
    std::atomic<gint64> heardUs{0};
    std::atomic<bool> armed{false};
};

// Whether a buffer of signed 16-bit samples holds part of the burst.
bool isLoud(GstBuffer *buffer)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        return false;
    }
    const auto *samples = reinterpret_cast<const gint16 *>(map.data);
    const bool loud =
        std::any_of(samples, samples + map.size / 2, [](gint16 sample) { return std::abs(sample) >= loudSample; });
    gst_buffer_unmap(buffer, &map);
    return loud;
}

GstPadProbeReturn noteToneLeavingSource(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *times = static_cast<ToneTimes *>(data);
    if (times->armed.load() && times->sentUs.load() == 0 && isLoud(GST_PAD_PROBE_INFO_BUFFER(info))) {
        times->sentUs.store(nowUs());
    }
    return GST_PAD_PROBE_OK;
}

void noteToneHeard(GstElement *, GstBuffer *buffer, GstPad *, gpointer data)
{
    auto *times = static_cast<ToneTimes *>(data);
    if (times->sentUs.load() != 0 && times->heardUs.load() == 0 && isLoud(buffer)) {
        times->heardUs.store(nowUs());
    }
}

// A tone source (silent until the burst) in signed 16-bit samples, watched where it leaves the source.
GstElement *toneSource(ToneTimes &times)
{
    GstElement *bin =
        gst_parse_bin_from_description("audiotestsrc name=tone is-live=true samplesperbuffer=480 volume=0 freq=1000 ! "
                                       "audio/x-raw,format=S16LE,rate=48000,channels=1 "
                                       "! identity name=mouth",
                                       TRUE, nullptr);
    GstElement *mouth = gst_bin_get_by_name(GST_BIN(bin), "mouth");
    GstPad *pad = gst_element_get_static_pad(mouth, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, noteToneLeavingSource, &times, nullptr);
    gst_object_unref(pad);
    gst_object_unref(mouth);
    return bin;
}

// The sink that plays in real time and notices the burst.
GstElement *toneEar(ToneTimes &times)
{
    GstElement *bin =
        gst_parse_bin_from_description("audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=1 "
                                       "! fakesink name=ear sync=true async=false signal-handoffs=true",
                                       TRUE, nullptr);
    GstElement *ear = gst_bin_get_by_name(GST_BIN(bin), "ear");
    g_signal_connect(ear, "handoff", G_CALLBACK(noteToneHeard), &times);
    gst_object_unref(ear);
    return bin;
}

void setToneVolume(GstElement *sourceBin, double volume)
{
    GstElement *tone = gst_bin_get_by_name(GST_BIN(sourceBin), "tone");
    g_object_set(tone, "volume", volume, nullptr);
    gst_object_unref(tone);
}

class ToneSourceFactory final : public MediaSourceFactory
{
public:
    explicit ToneSourceFactory(ToneTimes &times) : _times(times) {}
    GstElement *lastSource = nullptr;

protected:
    GstElement *_createSource(RtcMediaKind) override
    {
        lastSource = toneSource(_times);
        return lastSource;
    }
    bool _appliesAudioProcessing() const override { return false; }

private:
    ToneTimes &_times;
};

class ToneOutput final : public AudioOutput
{
public:
    explicit ToneOutput(ToneTimes &times) : _times(times) {}
    GstElement *createSink() override { return toneEar(_times); }

private:
    ToneTimes &_times;
};

// Turns the tone up, waits until it is heard, turns it down; the delay in milliseconds, or -1.
double measureBurst(ToneTimes &times, GstElement *source)
{
    times.sentUs = 0;
    times.heardUs = 0;
    times.armed = true;
    setToneVolume(source, toneVolume);
    const bool heard = QTest::qWaitFor([&] { return times.heardUs.load() != 0; }, 5000);
    setToneVolume(source, 0);
    times.armed = false;
    // Let the tail of the burst pass before the next one.
    QTest::qWait(300);
    return heard ? (times.heardUs.load() - times.sentUs.load()) / 1000.0 : -1;
}

// --- the bare pair

// Its ICE servers: none (loopback candidates alone), the relay alone, or both relays beside the
// host candidates as the run command's calls have them.
enum class BareIce { loopback, relayOnly, asRun };

class BarePair
{
public:
    BarePair(BareIce ice, ToneTimes &times) : _times(times)
    {
        _build(_caller, "caller", ice, true);
        _build(_callee, "callee", ice, false);
        _caller.other = &_callee;
        _callee.other = &_caller;
        for (Peer *peer : {&_caller, &_callee}) {
            g_signal_connect(peer->webrtc, "on-ice-candidate", G_CALLBACK(onCandidate), peer);
            g_signal_connect(peer->webrtc, "pad-added", G_CALLBACK(onPad), peer);
        }
    }

    ~BarePair()
    {
        for (GstElement *pipeline : {_caller.pipeline, _callee.pipeline}) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }

    static GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer pipeline)
    {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_LATENCY) {
            auto *held = GST_ELEMENT(gst_object_ref(pipeline));
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [held] {
                    gst_bin_recalculate_latency(GST_BIN(held));
                    gst_object_unref(held);
                },
                Qt::QueuedConnection);
        }
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    void start()
    {
        _startUs = nowUs();
        for (Peer *peer : {&_caller, &_callee}) {
            gst_element_set_state(peer->pipeline, GST_STATE_PLAYING);
        }
        GstPromise *promise = gst_promise_new_with_change_func(onOffer, this, nullptr);
        g_signal_emit_by_name(_caller.webrtc, "create-offer", nullptr, promise);
    }

    bool bothReceived() const { return _caller.firstRtpUs.load() && _callee.firstRtpUs.load(); }
    double setupMs() const
    {
        return (std::max(_caller.firstRtpUs.load(), _callee.firstRtpUs.load()) - _startUs) / 1000.0;
    }
    GstElement *callerTone() const { return _caller.source; }

private:
    struct Peer
    {
        BarePair *pair = nullptr;
        Peer *other = nullptr;
        GstElement *pipeline = nullptr;
        GstElement *webrtc = nullptr;
        GstElement *source = nullptr;
        bool hears = false;
        std::atomic<gint64> firstRtpUs{0};
    };

    void _build(Peer &peer, const char *name, BareIce ice, bool speaks)
    {
        peer.pair = this;
        peer.pipeline = gst_pipeline_new(name);
        GstBus *bus = gst_element_get_bus(peer.pipeline);
        gst_bus_set_sync_handler(bus, onBusMessage, peer.pipeline, nullptr);
        gst_object_unref(bus);
        peer.webrtc = gst_element_factory_make("webrtcbin", nullptr);
        g_object_set(peer.webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
        if (ice != BareIce::loopback) {
            QList<CallIceServer> relays{coturn->turnServer()};
            if (ice == BareIce::asRun) {
                relays.append(coturn->turnsServer());
            }
            for (const CallIceServer &relay : relays) {
                const qsizetype colon = relay.url.indexOf(QLatin1Char(':'));
                const QString url = QStringLiteral("%1://%2:%3@%4")
                                        .arg(relay.url.left(colon),
                                             QString::fromLatin1(QUrl::toPercentEncoding(*relay.username)),
                                             QString::fromLatin1(QUrl::toPercentEncoding(*relay.credential)),
                                             relay.url.mid(colon + 1));
                gboolean added = FALSE;
                g_signal_emit_by_name(peer.webrtc, "add-turn-server", url.toUtf8().constData(), &added);
            }
        }
        if (ice == BareIce::relayOnly) {
            g_object_set(peer.webrtc, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY, nullptr);
        }
        IceAgentSetup::prepare(peer.webrtc);
        peer.source = toneSource(_times);
        GstElement *encode = gst_parse_bin_from_description(
            "opusenc frame-size=20 bitrate=32000 ! rtpopuspay pt=96 ! "
            "application/x-rtp,media=audio,encoding-name=OPUS,payload=96,clock-rate=48000",
            TRUE, nullptr);
        gst_bin_add_many(GST_BIN(peer.pipeline), peer.source, encode, peer.webrtc, nullptr);
        gst_element_link_many(peer.source, encode, peer.webrtc, nullptr);
        // As the engine does: the offer can be made before the first packet brings caps.
        GstPad *sink = gst_element_get_static_pad(peer.webrtc, "sink_0");
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        g_object_get(sink, "transceiver", &transceiver, nullptr);
        GstCaps *caps =
            gst_caps_from_string("application/x-rtp,media=audio,encoding-name=OPUS,payload=96,clock-rate=48000");
        g_object_set(transceiver, "codec-preferences", caps, nullptr);
        gst_caps_unref(caps);
        gst_object_unref(transceiver);
        gst_object_unref(sink);
        peer.hears = !speaks;
    }

    static void onCandidate(GstElement *, guint mline, gchar *candidate, Peer *peer)
    {
        g_signal_emit_by_name(peer->other->webrtc, "add-ice-candidate", mline, candidate);
    }

    static GstPadProbeReturn onFirstRtp(GstPad *, GstPadProbeInfo *, gpointer data)
    {
        auto *peer = static_cast<Peer *>(data);
        gint64 none = 0;
        peer->firstRtpUs.compare_exchange_strong(none, nowUs());
        return GST_PAD_PROBE_REMOVE;
    }

    static void onPad(GstElement *webrtc, GstPad *pad, Peer *peer)
    {
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) {
            return;
        }
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onFirstRtp, peer, nullptr);
        GstElement *decode = gst_parse_bin_from_description("queue ! rtpopusdepay ! opusdec", TRUE, nullptr);
        GstElement *ear = peer->hears ? toneEar(peer->pair->_times) : gst_element_factory_make("fakesink", nullptr);
        GstBin *bin = GST_BIN(GST_ELEMENT_PARENT(webrtc));
        gst_bin_add_many(bin, decode, ear, nullptr);
        gst_element_link(decode, ear);
        gst_element_sync_state_with_parent(ear);
        gst_element_sync_state_with_parent(decode);
        GstPad *sink = gst_element_get_static_pad(decode, "sink");
        gst_pad_link(pad, sink);
        gst_object_unref(sink);
    }

    static void onOffer(GstPromise *promise, gpointer data)
    {
        auto *pair = static_cast<BarePair *>(data);
        exchangeBareDescription(promise, "offer", pair->_caller.webrtc, pair->_callee.webrtc);
        GstPromise *answering = gst_promise_new_with_change_func(onAnswer, pair, nullptr);
        g_signal_emit_by_name(pair->_callee.webrtc, "create-answer", nullptr, answering);
    }

    static void onAnswer(GstPromise *promise, gpointer data)
    {
        auto *pair = static_cast<BarePair *>(data);
        exchangeBareDescription(promise, "answer", pair->_callee.webrtc, pair->_caller.webrtc);
    }

    ToneTimes &_times;
    Peer _caller;
    Peer _callee;
    gint64 _startUs = 0;
};

std::unique_ptr<BarePair> connectedBarePair(BareIce ice, ToneTimes &times, double *setupMs)
{
    auto pair = std::make_unique<BarePair>(ice, times);
    pair->start();
    if (!QTest::qWaitFor([&] { return pair->bothReceived(); }, waitMs)) {
        return nullptr;
    }
    *setupMs = pair->setupMs();
    return pair;
}

// --- the engines

struct EngineCall
{
    ToneTimes times;
    CallSignalRelay relay;
    std::shared_ptr<ToneSourceFactory> callerSources = std::make_shared<ToneSourceFactory>(times);
    std::unique_ptr<VoiceCallService> caller;
    std::unique_ptr<VoiceCallService> callee;
    std::optional<gint64> callerConnectedUs;
    std::optional<gint64> calleeConnectedUs;
    Subscription callerStates;
    Subscription calleeStates;

    explicit EngineCall(bool relayed)
    {
        const VoiceCallSwitches switches{relayed, false, false};
        VoiceCallServiceOptions callerOptions{callerSources, std::make_shared<CountingAudioOutput>(),
                                              [switches] { return switches; }};
        VoiceCallServiceOptions calleeOptions{std::make_shared<TestMediaSourceFactory>(),
                                              std::make_shared<ToneOutput>(times), [switches] { return switches; }};
        caller = std::make_unique<VoiceCallService>(relay.sendSignalFrom(CallSignalRelay::Side::caller), callerOptions);
        callee = std::make_unique<VoiceCallService>(relay.sendSignalFrom(CallSignalRelay::Side::callee), calleeOptions);
        relay.join(caller.get(), callee.get());
        callerStates =
            caller->onStateChanged().subscribe([this](const auto &s) { noteConnected(s, callerConnectedUs); });
        calleeStates =
            callee->onStateChanged().subscribe([this](const auto &s) { noteConnected(s, calleeConnectedUs); });
    }

    ~EngineCall()
    {
        TestAsync::run(caller->dispose());
        TestAsync::run(callee->dispose());
    }

    static void noteConnected(const std::optional<VoiceCallTransportSnapshot> &snapshot, std::optional<gint64> &at)
    {
        if (!at && snapshot && snapshot->state == VoiceCallTransportState::connected) {
            at = nowUs();
        }
    }

    // The set-up time in milliseconds, or -1 when the call did not connect.
    double connect(const QList<CallIceServer> &servers)
    {
        const gint64 start = nowUs();
        const QString callId = QStringLiteral("bench-call");
        startDetached(callee->attachCall(callId, servers, false, CallMediaType::voice), QStringLiteral("bench.callee"));
        startDetached(caller->attachCall(callId, servers, true, CallMediaType::voice), QStringLiteral("bench.caller"));
        if (!QTest::qWaitFor([&] { return callerConnectedUs && calleeConnectedUs; }, waitMs)) {
            return -1;
        }
        return (std::max(*callerConnectedUs, *calleeConnectedUs) - start) / 1000.0;
    }

    // An unforced call whose first candidates all get lost: the time from the fallback timer
    // firing (the caller rebuilds in relay mode, the callee answers from a new connection) to both
    // connected.
    double connectAfterFallback(const QList<CallIceServer> &servers, FakeClock &clock)
    {
        relay.dropCandidatesOfFirstNegotiations(1);
        const QString callId = QStringLiteral("bench-call");
        TestAsync::run(callee->attachCall(callId, servers, false, CallMediaType::voice));
        TestAsync::run(caller->attachCall(callId, servers, true, CallMediaType::voice));
        // The first negotiation done (without candidates), as eight seconds later it would be.
        if (!QTest::qWaitFor([&] { return relay.sentBy(CallSignalRelay::Side::callee).size() > 0; }, waitMs)) {
            return -1;
        }
        QTest::qWait(200);
        const gint64 start = nowUs();
        clock.advance(VoiceCallService::iceFallbackDelay);
        if (!QTest::qWaitFor([&] { return callerConnectedUs && calleeConnectedUs; }, waitMs)) {
            return -1;
        }
        return (std::max(*callerConnectedUs, *calleeConnectedUs) - start) / 1000.0;
    }
};

QList<CallIceServer> serversFor(bool relayed)
{
    return relayed ? QList<CallIceServer>{coturn->turnServer()} : TestIceServers::loopbackOnly();
}

void BM_SetupBarePair(benchmark::State &state)
{
    const auto ice = BareIce(state.range(0));
    for (auto _ : state) {
        ToneTimes times;
        double ms = 0;
        if (!connectedBarePair(ice, times, &ms)) {
            state.SkipWithError("bare pair did not connect");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

void BM_SetupEngines(benchmark::State &state)
{
    const bool relayed = state.range(0) != 0;
    for (auto _ : state) {
        EngineCall call(relayed);
        const double ms = call.connect(serversFor(relayed));
        if (ms < 0) {
            state.SkipWithError("call did not connect");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

void BM_SetupEnginesByFallback(benchmark::State &state)
{
    for (auto _ : state) {
        ScopedFakeClock fake;
        EngineCall call(false);
        const double ms = call.connectAfterFallback(serversFor(true), fake.clock);
        if (ms < 0) {
            state.SkipWithError("call did not connect after the fallback");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

void BM_MouthToEarBarePair(benchmark::State &state)
{
    ToneTimes times;
    double setupMs = 0;
    const auto pair = connectedBarePair(BareIce::loopback, times, &setupMs);
    if (!pair) {
        state.SkipWithError("bare pair did not connect");
        return;
    }
    QTest::qWait(1000);
    for (auto _ : state) {
        const double ms = measureBurst(times, pair->callerTone());
        if (ms < 0) {
            state.SkipWithError("burst not heard");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    guint latency = 0;
    GstElement *webrtc = gst_element_factory_make("webrtcbin", nullptr);
    g_object_get(webrtc, "latency", &latency, nullptr);
    gst_object_unref(gst_object_ref_sink(webrtc));
    state.counters["jitterBufferMs"] = latency;
}

void BM_MouthToEarEngines(benchmark::State &state)
{
    EngineCall call(false);
    if (call.connect(TestIceServers::loopbackOnly()) < 0) {
        state.SkipWithError("call did not connect");
        return;
    }
    QTest::qWait(1000);
    for (auto _ : state) {
        const double ms = measureBurst(call.times, call.callerSources->lastSource);
        if (ms < 0) {
            state.SkipWithError("burst not heard");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["jitterBufferMs"] = RtcPeerConnection::jitterBufferLatencyMs;
}

// --- set-up as the run command has it

// The relays the development server hands out with every call when the run command starts it.
QList<CallIceServer> serversAsRun()
{
    return {coturn->turnServer(), coturn->turnsServer()};
}

void BM_SetupEnginesAsRun(benchmark::State &state)
{
    const EnvironmentAsRun environment;
    int direct = 0;
    int calls = 0;
    for (auto _ : state) {
        EngineCall call(false);
        const double ms = call.connect(serversAsRun());
        if (ms < 0) {
            state.SkipWithError("call did not connect");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        // The route as the callee's engine found it once media flowed.
        const bool routed = QTest::qWaitFor(
            [&] { return call.callee->currentSnapshot() && call.callee->currentSnapshot()->iceRoute; }, 3000);
        const auto snapshot = call.callee->currentSnapshot();
        direct += routed && !snapshot->iceRoute->isRelayRoute() ? 1 : 0;
        ++calls;
    }
    state.counters["directShare"] = calls ? double(direct) / calls : 0;
}

// --- receiving a video call

// A camera of the call's own size, 1280x720 at 15 frames a second, as the engine asks of a device.
class HdMediaSources final : public TestMediaSourceFactory
{
protected:
    LocalMediaStream::VideoFormat _videoFormat(const MediaConstraints::Video &constraints) override
    {
        return MediaSourceFactory::_videoFormat(constraints);
    }
};

constexpr char callPeerFlag[] = "--video-call-peer";
const QString videoCallId = QStringLiteral("bench-video-call");

VoiceCallServiceOptions videoCallOptions()
{
    return {std::make_shared<HdMediaSources>(), std::make_shared<CountingAudioOutput>(),
            [] { return VoiceCallSwitches{false, false, false}; }};
}

// The caller's process: calls, sends its camera and the tone, until its input closes.
int runVideoCallPeer(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    GstSupport::ensureInitialized();
    std::unique_ptr<VoiceCallService> caller;
    PeerProcessChild signals([&caller](const CallSignalEvent &event) {
        startDetached(caller->handleRemoteSignal(event), QStringLiteral("bench.peerSignal"));
    });
    caller = std::make_unique<VoiceCallService>(PeerProcessChild::sendSignal(), videoCallOptions());
    startDetached(caller->attachCall(videoCallId, TestIceServers::loopbackOnly(), true, CallMediaType::video),
                  QStringLiteral("bench.caller"));
    app.exec();
    TestAsync::run(caller->dispose());
    return 0;
}

void BM_ReceivingVideoCall(benchmark::State &state)
{
    std::unique_ptr<VoiceCallService> callee;
    PeerProcess caller;
    const bool started = caller.start({QString::fromLatin1(callPeerFlag)}, [&callee](const CallSignalEvent &event) {
        if (callee) {
            startDetached(callee->handleRemoteSignal(event), QStringLiteral("bench.peerSignal"));
        }
    });
    callee = std::make_unique<VoiceCallService>(caller.sendSignal(), videoCallOptions());
    ReceivingCost::ReadingSink remote;
    ReceivingCost::ReadingSink preview;
    const auto done = qScopeGuard([&] {
        caller.stop();
        TestAsync::run(callee->dispose());
    });
    if (!started) {
        state.SkipWithError("the caller's process did not start");
        return;
    }
    TestAsync::run(callee->attachCall(videoCallId, TestIceServers::loopbackOnly(), false, CallMediaType::video));
    // The call view shows both: the caller's picture and the own preview.
    callee->remoteVideoRenderer()->setVideoSink(remote.sink());
    callee->localVideoRenderer()->setVideoSink(preview.sink());
    if (!QTest::qWaitFor([&] { return remote.frames() > 30; }, waitMs)) {
        state.SkipWithError("no video arrived");
        return;
    }
    for (auto _ : state) {
        ReceivingCost::measure(state, remote);
    }
}

void BM_FrameSourceAlone720p(benchmark::State &state)
{
    const MediaConstraints::Video call;
    ReceivingCost::frameSourceAlone(state, call.idealWidth, call.idealHeight,
                                    std::min(call.idealFrameRate, call.maxFrameRate));
}

BENCHMARK(BM_SetupBarePair)
    ->ArgName("ice")
    ->Arg(int(BareIce::loopback))
    ->Arg(int(BareIce::relayOnly))
    ->Arg(int(BareIce::asRun))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_SetupEngines)
    ->ArgName("relayed")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_SetupEnginesByFallback)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MouthToEarBarePair)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MouthToEarEngines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SetupEnginesAsRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReceivingVideoCall)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_FrameSourceAlone720p)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // The C library set up as the program sets it up at its start, which decides what memory a
    // received frame costs.
    FreedMemory::keepLargeBlocksApart();
    if (argc > 1 && QByteArray(argv[1]) == callPeerFlag) {
        return runVideoCallPeer(argc, argv);
    }
    QGuiApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "talvo.*.info=false;talvo.*.debug=false");
    GstSupport::ensureInitialized();
    TestCoturn turn;
    if (!turn.start()) {
        std::cerr << "coturn did not start: " << turn.output().toStdString() << std::endl;
        return 1;
    }
    coturn = &turn;

    // One call first, so that loading the plug-ins and making the DTLS certificate is not timed.
    {
        EngineCall warmUp(false);
        if (warmUp.connect(TestIceServers::loopbackOnly()) < 0) {
            std::cerr << "the warm-up call did not connect" << std::endl;
            return 1;
        }
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
