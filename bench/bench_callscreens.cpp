// The call screens under Xvfb (xcb: the offscreen platform draws video black). Run it under
// `xvfb-run -a` with QT_QPA_PLATFORM=xcb.
// - Answer to picture: two chat services of the development server in one process, with real call
//   engines on test sources (a colour each), connecting on loopback with a coturn of the benchmark's
//   own as the server's ICE server (the direct route wins); the callee's calls screen fills a
//   window. For each of 20 video calls, from accept on the callee's screen to the callee's
//   transport connected (the engine's part), and to the first frame swap after the stage's main
//   view got a frame of the other side.
// - Stage frame rate: 1280x720 test pattern frames at 30 a second through VideoRenderers into the
//   stage of the full-screen call view (main and preview), then into a bare VideoOutput of the main
//   view's size in a window of its own, fed the same way, same run; frames presented per second
//   over 10 s each.
#include "../tests/ui/calls/CallsViewFixture.h"
#include "calls/rtc/GstSupport.h"
#include "calls/rtc/VideoRenderer.h"
#include "chat/ChatEngineFactory.h"
#include "chat/ChatService.h"
#include "support/ChatTestNetwork.h"
#include "support/FedVideoStream.h"
#include "support/QmlTestSupport.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestCoturn.h"
#include "support/TestMediaSources.h"
#include "support/TestTls.h"
#include "ui/calls/CallsScreenViewModel.h"
#include "ui/calls/VideoStageViewModel.h"

#include <QGuiApplication>
#include <QQuickStyle>
#include <QTest>
#include <QVideoSink>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>

Q_IMPORT_QML_PLUGIN(TalvoPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_CallsPlugin)

namespace {

using namespace std::chrono_literals;

constexpr int calls = 20;
constexpr int waitMs = 30000;
constexpr auto measured = 10s;
const QSize windowSize(480, 860);
const QString screenUrl = QStringLiteral("qrc:/Talvo/Calls/CallsScreen.qml");

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double msBetween(qint64 fromNs, qint64 toNs)
{
    return double(toNs - fromNs) / 1e6;
}

// The frames a window presented with a new picture of one sink: a picture the sink got before a
// scene sync shows on the swap that follows that sync. Pictures a filter refuses (asked on the
// thread that hands them in) do not count. The window's signals may come on its render thread.
class PresentedFrames : public QObject
{
public:
    PresentedFrames(QQuickWindow &window, QVideoSink &sink, std::function<bool()> counts = [] { return true; })
        : _counts(std::move(counts))
    {
        connect(
            &sink, &QVideoSink::videoFrameChanged, this,
            [this] {
                if (_counts()) {
                    _arrived.fetch_add(1);
                }
            },
            Qt::DirectConnection);
        connect(
            &window, &QQuickWindow::beforeSynchronizing, this,
            [this] {
                const quint64 arrived = _arrived.load();
                if (arrived != _synced) {
                    _synced = arrived;
                    _pending.store(true);
                }
            },
            Qt::DirectConnection);
        connect(
            &window, &QQuickWindow::frameSwapped, this,
            [this] {
                if (_pending.exchange(false)) {
                    qint64 none = 0;
                    _firstNs.compare_exchange_strong(none, nowNs());
                    _presented.fetch_add(1);
                }
            },
            Qt::DirectConnection);
    }

    quint64 presented() const { return _presented.load(); }
    // When the first counted picture was presented, 0 before.
    qint64 firstNs() const { return _firstNs.load(); }

private:
    std::function<bool()> _counts;
    std::atomic<quint64> _arrived{0};
    quint64 _synced = 0;
    std::atomic<bool> _pending{false};
    std::atomic<quint64> _presented{0};
    std::atomic<qint64> _firstNs{0};
};

// Live 1280x720 test pattern frames, 30 a second, as a stream a VideoRenderer shows.
class PatternFeed
{
public:
    explicit PatternFeed(const char *pattern)
    {
        _pipeline = gst_parse_launch(
            QByteArray("videotestsrc is-live=true pattern=")
                .append(pattern)
                .append(" ! video/x-raw,format=RGBA,width=1280,height=720,framerate=30/1 "
                        "! appsink name=out sync=false max-buffers=2 drop=true")
                .constData(),
            nullptr);
        GstElement *sink = gst_bin_get_by_name(GST_BIN(_pipeline), "out");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = [](GstAppSink *appSink, gpointer data) {
            GstSample *sample = gst_app_sink_pull_sample(appSink);
            if (sample) {
                static_cast<VideoFrameSource *>(data)->deliverSample(sample);
                gst_sample_unref(sample);
            }
            return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, fed.frames.get(), nullptr);
        gst_object_unref(sink);
        gst_element_set_state(_pipeline, GST_STATE_PLAYING);
    }
    ~PatternFeed()
    {
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(_pipeline);
    }
    PatternFeed(const PatternFeed &) = delete;
    PatternFeed &operator=(const PatternFeed &) = delete;

    FedVideoStream fed;

private:
    GstElement *_pipeline = nullptr;
};

// Two accounts of the development server, each a chat service, and their private conversation.
struct CallPair
{
    CallPair(ChatTestNetwork &network, std::shared_ptr<const ChatEngineFactory> callerEngines,
             std::shared_ptr<const ChatEngineFactory> calleeEngines)
        : caller(network.startedChatDevice(network.createAccount(QStringLiteral("Ann")), std::move(callerEngines))),
          callee(network.startedChatDevice(network.createAccount(QStringLiteral("Bo")), std::move(calleeEngines))),
          conversation(TestAsync::run(caller->chat().startPm(callee->uin().toLongLong())).conversationId),
          calleeHandle(handleOf(*callee))
    {
    }
    ~CallPair()
    {
        calleeHandle.reset();
        callee.reset();
        caller.reset();
    }

    // A video call from the caller, ringing on the callee; false when it never rang.
    bool ring()
    {
        TestAsync::run(caller->chat().startCall(conversation, CallMediaType::video));
        return QTest::qWaitFor([&] { return callStateOf(*callee) == ActiveCallState::incoming; }, waitMs);
    }
    // The caller hangs up and both sides clear the call; false when they did not.
    bool hangUp()
    {
        if (const auto call = caller->chat().activeCall()) {
            TestAsync::run(caller->chat().hangupCall(call->callId));
        }
        return QTest::qWaitFor([&] { return !caller->chat().activeCall() && !callee->chat().activeCall(); }, waitMs);
    }

    std::unique_ptr<ChatTestDevice> caller;
    std::unique_ptr<ChatTestDevice> callee;
    qint64 conversation = 0;
    std::unique_ptr<ChatSessionHandle> calleeHandle;
};

std::shared_ptr<const ChatEngineFactory> realEngines(quint32 colour)
{
    auto sources = std::make_shared<TestMediaSourceFactory>();
    sources->setVideoColour(colour);
    VoiceCallServiceOptions options;
    options.mediaSources = std::move(sources);
    options.audioOutput = std::make_shared<CountingAudioOutput>();
    return std::make_shared<const ChatEngineFactory>(TestTls::clientConfiguration(), options);
}

// The callee's calls screen in a window, and its stage's parts (those of the full-screen view,
// not of a summary card).
struct CalleeScreen
{
    explicit CalleeScreen(CallPair &pair)
        : view(screenUrl, {{QStringLiteral("chat"), QVariant::fromValue(pair.calleeHandle.get())}}, windowSize),
          model(view.created ? view.created->property("model").value<CallsScreenViewModel *>() : nullptr)
    {
    }

    QQuickItem *stagePart(const char *name)
    {
        QQuickItem *stage = QmlTestSupport::findItem(&view.window, QStringLiteral("videoStage"));
        return stage ? stage->findChild<QQuickItem *>(QString::fromLatin1(name)) : nullptr;
    }
    QVideoSink *sinkOf(const char *name)
    {
        QQuickItem *output = stagePart(name);
        return output ? output->property("videoSink").value<QVideoSink *>() : nullptr;
    }

    ShownView view;
    CallsScreenViewModel *model = nullptr;
};

struct World
{
    TemporaryProfile profile;
    ChatTestNetwork network;
};
World *world = nullptr;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void report(benchmark::State &state, const char *name, const std::vector<double> &values)
{
    state.counters[std::string(name) + "_median_ms"] = median(values);
    state.counters[std::string(name) + "_max_ms"] = *std::max_element(values.begin(), values.end());
}

void BM_AnswerToPicture(benchmark::State &state)
{
    CallPair pair(world->network, realEngines(0xffd02020), realEngines(0xff2040d0));
    CalleeScreen screen(pair);
    if (!screen.model) {
        state.SkipWithError(("the calls screen did not load: " + screen.view.error).toStdString().c_str());
        return;
    }
    // One call first, so that loading the plug-ins and making the DTLS certificate is not timed.
    if (!pair.ring() || !pair.hangUp()) {
        state.SkipWithError("the warm-up call did not ring or end");
        return;
    }
    std::vector<double> engine;
    std::vector<double> picture;
    std::vector<double> beyond;
    for (auto _ : state) {
        if (!pair.ring() || !QTest::qWaitFor([&] { return screen.model->incoming(); }, waitMs)) {
            state.SkipWithError("the call did not ring on the callee's screen");
            return;
        }
        QVideoSink *mainSink = screen.sinkOf("stageMainVideo");
        if (!mainSink) {
            state.SkipWithError("the stage has no main view");
            return;
        }
        ChatService &chat = pair.callee->chat();
        VideoStageViewModel *stage = screen.model->stage();
        PresentedFrames remotePicture(screen.view.window, *mainSink, [&] {
            return stage->mainRenderer() != nullptr && stage->mainRenderer() == chat.remoteVideoRenderer();
        });
        qint64 connectedNs = 0;
        const Subscription transport = chat.onCallStateChanged().listen([&](const std::optional<ActiveCallSession> &call) {
            if (call && call->transportState == VoiceCallTransportState::connected && connectedNs == 0) {
                connectedNs = nowNs();
            }
        });
        const qint64 acceptNs = nowNs();
        screen.model->accept();
        if (!QTest::qWaitFor([&] { return connectedNs != 0 && remotePicture.firstNs() != 0; }, waitMs)) {
            state.SkipWithError("the other side's picture never showed");
            return;
        }
        const double toPicture = msBetween(acceptNs, remotePicture.firstNs());
        engine.push_back(msBetween(acceptNs, connectedNs));
        picture.push_back(toPicture);
        beyond.push_back(msBetween(connectedNs, remotePicture.firstNs()));
        state.SetIterationTime(toPicture / 1000);
        if (!pair.hangUp()) {
            state.SkipWithError("the call did not end");
            return;
        }
    }
    report(state, "engine", engine);
    report(state, "picture", picture);
    report(state, "beyondEngine", beyond);
    std::cerr << "answer to picture over " << picture.size() << " calls: engine median " << median(engine)
              << " ms, picture median " << median(picture) << " ms, beyond the engine median " << median(beyond)
              << " ms (target under 300 ms)" << std::endl;
}

// Frames presented a second, per sink, while the window shows them for the measured time.
std::vector<double> presentedRates(QQuickWindow &window, const std::vector<QVideoSink *> &sinks)
{
    std::vector<std::unique_ptr<PresentedFrames>> watches;
    for (QVideoSink *sink : sinks) {
        watches.push_back(std::make_unique<PresentedFrames>(window, *sink));
    }
    QTest::qWait(int(std::chrono::milliseconds(measured).count()));
    std::vector<double> rates;
    for (const auto &watch : watches) {
        rates.push_back(double(watch->presented()) / std::chrono::duration<double>(measured).count());
    }
    return rates;
}

void BM_StageFrameRate(benchmark::State &state)
{
    CallPair pair(world->network, nullptr, nullptr);
    PatternFeed localFeed("ball");
    PatternFeed remoteFeed("smpte");
    VideoRenderer local;
    VideoRenderer remote;
    local.setSource(localFeed.fed.stream);
    remote.setSource(remoteFeed.fed.stream);
    FakeCallMediaEngine *engine = pair.callee->engines().voiceEngine;
    engine->localRenderer = &local;
    engine->remoteRenderer = &remote;
    engine->remoteVideo = true;
    if (!pair.ring()) {
        state.SkipWithError("the call did not ring");
        return;
    }
    CalleeScreen screen(pair);
    if (!screen.model) {
        state.SkipWithError(("the calls screen did not load: " + screen.view.error).toStdString().c_str());
        return;
    }
    TestAsync::run(pair.callee->chat().acceptCall(pair.callee->chat().activeCall()->callId));
    if (!QTest::qWaitFor([&] { return callStateOf(*pair.callee) == ActiveCallState::active; }, waitMs)) {
        state.SkipWithError("the call did not become active");
        return;
    }
    VoiceCallTransportSnapshot transport;
    transport.callId = pair.callee->chat().activeCall()->callId;
    transport.state = VoiceCallTransportState::connected;
    transport.hasRemoteAudio = true;
    transport.hasRemoteVideo = true;
    engine->states.publish(transport);
    VideoStageViewModel *stage = screen.model->stage();
    if (!QTest::qWaitFor([&] { return stage->mainRenderer() == &remote && stage->previewRenderer() == &local; },
                         waitMs)) {
        state.SkipWithError("the stage did not show both streams");
        return;
    }
    QVideoSink *mainSink = screen.sinkOf("stageMainVideo");
    QVideoSink *previewSink = screen.sinkOf("stagePreviewVideo");
    const QSizeF mainSize = screen.stagePart("stageMainVideo")->size();

    QQmlComponent bare(&screen.view.engine);
    bare.setData("import QtQuick\nimport QtMultimedia\nimport Talvo.Widgets\n"
                 "VideoOutput { id: out; property QtObject renderer; fillMode: VideoOutput.PreserveAspectCrop\n"
                 "  VideoRendererView { renderer: out.renderer; videoSink: out.videoSink } }",
                 QUrl());
    VideoRenderer bareRenderer;
    bareRenderer.setSource(remoteFeed.fed.stream);
    QQuickWindow bareWindow;
    bareWindow.resize(mainSize.toSize());
    std::unique_ptr<QObject> bareOutput(bare.createWithInitialProperties(
        {{QStringLiteral("renderer"), QVariant::fromValue(static_cast<QObject *>(&bareRenderer))}}));
    auto *bareItem = qobject_cast<QQuickItem *>(bareOutput.get());
    if (!bareItem) {
        state.SkipWithError(("the bare VideoOutput did not load: " + bare.errorString()).toStdString().c_str());
        return;
    }
    bareItem->setParentItem(bareWindow.contentItem());
    bareItem->setSize(mainSize);

    std::vector<double> stageRates;
    double bareRate = 0;
    for (auto _ : state) {
        stageRates = presentedRates(screen.view.window, {mainSink, previewSink});
        // The bare output replaces the calls screen on the display, so that the two never share it.
        screen.view.window.hide();
        bareWindow.show();
        bareRate = presentedRates(bareWindow, {bareItem->property("videoSink").value<QVideoSink *>()}).front();
        bareWindow.hide();
        screen.view.window.show();
        state.SetIterationTime(2 * std::chrono::duration<double>(measured).count());
    }
    state.counters["stageMain_fps"] = stageRates[0];
    state.counters["stagePreview_fps"] = stageRates[1];
    state.counters["bare_fps"] = bareRate;
    state.counters["mainToBare"] = bareRate > 0 ? stageRates[0] / bareRate : 0;
    state.counters["previewToBare"] = bareRate > 0 ? stageRates[1] / bareRate : 0;
    std::cerr << "stage frame rate at " << mainSize.width() << "x" << mainSize.height() << ": main "
              << stageRates[0] << " fps, preview " << stageRates[1] << " fps, bare VideoOutput " << bareRate
              << " fps (target at least 0.8x and 24 fps)" << std::endl;
    pair.hangUp();
}

BENCHMARK(BM_AnswerToPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(calls);
BENCHMARK(BM_StageFrameRate)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_LOGGING_RULES", "talvo.*.info=false;talvo.*.debug=false");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    GstSupport::ensureInitialized();
    TestCoturn coturn;
    if (!coturn.start()) {
        std::cerr << "coturn did not start: " << coturn.output().toStdString() << std::endl;
        return 1;
    }
    World here;
    world = &here;
    here.network.server().setIceServers({coturn.turnServer()});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    coturn.stop();
    return 0;
}
