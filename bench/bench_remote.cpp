// Remote desktop on loopback: a host engine sharing a 1920x1080 Xvfb screen whose picture changes
// every frame, a viewer engine showing it, side by side with a bare pipeline in the same run that
// captures the same screen the same way and decodes it at once (ximagesrc -> VP8 -> decoder):
// - frame rate: the frames per second reaching the viewer's renderer (or the bare decoder's sink)
//   while the screen keeps changing;
// - latency: a marker drawn at a known time in a corner the animation leaves alone, until the first
//   frame that shows it. The viewer shows frames as they are decoded, as the bare sink does.
// A third run shows the viewer's engine on the viewer screen itself, in a 1920x1080 window on a
// second Xvfb (xcb: the offscreen platform draws video black), drawn by the render loop Qt picks
// there and paced as the program's viewer window is: after each frame the window swaps, the
// marker's square is read back from that display (XGetImage). Beside it, when the marker
// reached the screen's video sink (handedMedianMs): the rest is the screen's own drawing.

#include "BareDescriptionExchange.h"
#include "EnvironmentAsRun.h"
#include "PeerProcess.h"
#include "ReceivingCost.h"

#include "calls/rtc/GstSupport.h"
#include "calls/rtc/IceAgentSetup.h"
#include "calls/rtc/LocalMediaStream.h"
#include "calls/rtc/VideoRenderer.h"
#include "platform/AsyncTask.h"
#include "platform/FreedMemory.h"
#include "remote/RemoteDesktopService.h"
#include "remote/X11ScreenSource.h"
#include "support/CallSignalRelay.h"
#include "support/RecordingScreenSource.h"
#include "support/RemoteDesktopTestPeer.h"
#include "support/TestAsync.h"
#include "support/TestCoturn.h"
#include "support/TestIceServers.h"
#include "support/TestXClient.h"
#include "support/TestXScreenReader.h"
#include "support/TestXvfb.h"
#include "ui/remote/RemoteDesktopViewerScreenViewModel.h"
#include "ui/remote/ViewerWindowPacing.h"

#include <benchmark/benchmark.h>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TalvoPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Talvo_RemotePlugin)

namespace {

// Set in the run that measures: the display the viewer screen's window is on.
constexpr char viewerDisplayVariable[] = "TALVO_BENCH_VIEWER_DISPLAY";

constexpr int waitMs = 30000;
constexpr int frameRateWindowMs = 4000;
// The marker's square, above the animated part of the screen.
const QRect markerArea(40, 40, 120, 120);
const QRect animatedArea(0, 240, TestXvfb::width, TestXvfb::height - 240);
constexpr int stripes = 12;

TestXvfb *xvfb = nullptr;
TestCoturn *coturn = nullptr;

gint64 nowUs()
{
    return g_get_monotonic_time();
}

// --- the screen: stripes whose colours move on every frame, and a marker

class ScreenAnimation
{
public:
    explicit ScreenAnimation(TestXClient &client) : _client(client)
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1000 / 60);
        QObject::connect(&_timer, &QTimer::timeout, [this] { _drawFrame(); });
        _client.fillRectangle(markerArea, Qt::black);
        _timer.start();
    }

private:
    void _drawFrame()
    {
        const int stripeWidth = animatedArea.width() / stripes;
        QList<std::pair<QRect, QColor>> frame;
        for (int stripe = 0; stripe < stripes; ++stripe) {
            const QRect area(animatedArea.x() + stripe * stripeWidth, animatedArea.y(), stripeWidth,
                             animatedArea.height());
            frame.append({area, QColor::fromHsv((_frame * 7 + stripe * 30) % 360, 200, 220)});
        }
        _client.fillRectangles(frame);
        ++_frame;
    }

    TestXClient &_client;
    QTimer _timer;
    int _frame = 0;
};

// What the frames showed: how many came, and when the marker last drawn first appeared. The marker
// turns white or black in turn, and shows once its square is clearly lighter or darker than the
// middle grey: a real-time encoder under load brings colours in over a few frames, while the change
// of brightness shows at once. Frames come on any thread.
class FrameWatch
{
public:
    enum class Marker { none, white, black };

    // Draws the marker in the other shade and notes when.
    void drawMarker(TestXClient &client)
    {
        _white = !_white;
        _seenUs.store(0);
        _handedUs.store(0);
        _expected.store(_white ? Marker::white : Marker::black);
        client.fillRectangle(markerArea, _white ? Qt::white : Qt::black);
        _sentUs.store(nowUs());
    }

    // The marker's delay in milliseconds, or -1 when it did not show.
    double markerDelayMs() const
    {
        if (!QTest::qWaitFor([this] { return _seenUs.load() != 0; }, 5000)) {
            return -1;
        }
        return std::max<gint64>(0, _seenUs.load() - _sentUs.load()) / 1000.0;
    }

    void see(const uchar *rgba, int bytesPerLine, QSize size)
    {
        const std::optional<int> luma = _markerLuma(rgba, bytesPerLine, size);
        if (!luma) {
            _frames.fetch_add(1);
            return;
        }
        seeLuma(*luma);
    }

    // One frame shown, whose marker square has this brightness at its centre.
    void seeLuma(int luma)
    {
        _frames.fetch_add(1);
        _stampIfShown(_seenUs, luma);
    }

    // A frame handed to the screen's sink before it is drawn.
    void seeHanded(const uchar *rgba, int bytesPerLine, QSize size)
    {
        if (const std::optional<int> luma = _markerLuma(rgba, bytesPerLine, size)) {
            _stampIfShown(_handedUs, *luma);
        }
    }

    // When the marker reached the screen's sink, in milliseconds after it was drawn; -1 when no
    // frame was handed over apart from the shown ones.
    double handedDelayMs() const
    {
        const gint64 handed = _handedUs.load();
        return handed == 0 ? -1 : std::max<gint64>(0, handed - _sentUs.load()) / 1000.0;
    }

    int frames() const { return _frames.load(); }

    static int brightness(QRgb colour)
    {
        return (qRed(colour) * 299 + qGreen(colour) * 587 + qBlue(colour) * 114) / 1000;
    }

private:
    // The brightness at the marker's centre in an RGBA picture of the screen, if it reaches there.
    static std::optional<int> _markerLuma(const uchar *rgba, int bytesPerLine, QSize size)
    {
        const QPoint centre = markerArea.center();
        if (centre.x() >= size.width() || centre.y() >= size.height()) {
            return std::nullopt;
        }
        const uchar *pixel = rgba + centre.y() * bytesPerLine + centre.x() * 4;
        return brightness(qRgb(pixel[0], pixel[1], pixel[2]));
    }

    // Notes the time the expected marker first showed at this stage.
    void _stampIfShown(std::atomic<gint64> &stamp, int luma)
    {
        const Marker expected = _expected.load();
        if (expected == Marker::none || stamp.load() != 0) {
            return;
        }
        if (expected == Marker::white ? luma > 192 : luma < 64) {
            gint64 none = 0;
            stamp.compare_exchange_strong(none, nowUs());
        }
    }

    bool _white = false;
    std::atomic<int> _frames{0};
    std::atomic<Marker> _expected{Marker::none};
    std::atomic<gint64> _sentUs{0};
    std::atomic<gint64> _seenUs{0};
    std::atomic<gint64> _handedUs{0};
};

// Counts the frames that come while the screen changes; frames per second.
double measureFrameRate(const FrameWatch &watch)
{
    const int before = watch.frames();
    const gint64 start = nowUs();
    QTest::qWait(frameRateWindowMs);
    return (watch.frames() - before) * 1e6 / double(nowUs() - start);
}

// --- the bare pipeline: the same capture and encoder settings as the host's, decoded at once

// The screen captured and encoded with the host's settings, as the start of a pipeline's
// description.
QString capturedAndEncoded(int bitrate)
{
    return QStringLiteral("ximagesrc display-name=%1 use-damage=false startx=0 starty=0 endx=%2 endy=%3 ! "
                          "videoconvert ! videoscale ! videorate ! "
                          "video/x-raw,width=%4,height=%5,framerate=%6/1,pixel-aspect-ratio=1/1 ! queue ! "
                          "vp8enc deadline=1 lag-in-frames=0 cpu-used=8 threads=2 target-bitrate=%7 "
                          "end-usage=cbr error-resilient=default keyframe-max-dist=%8 ! ")
        .arg(xvfb->displayName())
        .arg(TestXvfb::width - 1)
        .arg(TestXvfb::height - 1)
        .arg(TestXvfb::width)
        .arg(TestXvfb::height)
        .arg(X11ScreenSource::frameRate)
        .arg(bitrate)
        .arg(X11ScreenSource::frameRate * 4);
}

class BarePipeline
{
public:
    BarePipeline(FrameWatch &watch, int bitrate)
    {
        const QByteArray description = (capturedAndEncoded(bitrate)
                                        + QStringLiteral("vp8dec ! videoconvert ! video/x-raw,format=RGBA ! "
                                                         "appsink name=sink sync=false max-buffers=2 drop=true"))
                                           .toUtf8();
        GError *error = nullptr;
        _pipeline = gst_parse_launch(description.constData(), &error);
        if (error) {
            std::cerr << "bare pipeline: " << error->message << std::endl;
            g_error_free(error);
        }
        GstElement *sink = gst_bin_get_by_name(GST_BIN(_pipeline), "sink");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = [](GstAppSink *appSink, gpointer data) {
            if (GstSample *sample = gst_app_sink_pull_sample(appSink)) {
                GstBuffer *buffer = gst_sample_get_buffer(sample);
                GstStructure *caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
                int width = 0;
                int height = 0;
                gst_structure_get_int(caps, "width", &width);
                gst_structure_get_int(caps, "height", &height);
                GstMapInfo map;
                if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                    static_cast<FrameWatch *>(data)->see(map.data, width * 4, QSize(width, height));
                    gst_buffer_unmap(buffer, &map);
                }
                gst_sample_unref(sample);
            }
            return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &watch, nullptr);
        gst_object_unref(sink);
        gst_element_set_state(_pipeline, GST_STATE_PLAYING);
    }

    ~BarePipeline()
    {
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(_pipeline);
    }

    bool running(const FrameWatch &watch) const
    {
        return QTest::qWaitFor([&watch] { return watch.frames() > 0; }, waitMs);
    }

private:
    GstElement *_pipeline = nullptr;
};

// --- the engines

class EngineSession
{
public:
    // Without a sink of its own the viewer's frames go where the viewer screen puts them.
    explicit EngineSession(FrameWatch &watch, bool ownSink = true)
        : _screens(std::make_shared<RecordingScreenSource>(std::make_shared<X11ScreenSource>(xvfb->displayName()))),
          _viewer(_relay.sendSignalFrom(CallSignalRelay::Side::caller), RemoteDesktopTestPeer::Setup{}),
          _host(_relay.sendSignalFrom(CallSignalRelay::Side::callee),
                RemoteDesktopTestPeer::Setup{_screens, nullptr, nullptr})
    {
        _relay.join(_viewer.deliver(), _host.deliver());
        if (!ownSink) {
            return;
        }
        _ownSink = true;
        QObject::connect(&_sink, &QVideoSink::videoFrameChanged, [&watch](QVideoFrame frame) {
            if (frame.map(QVideoFrame::ReadOnly)) {
                watch.see(frame.bits(0), frame.bytesPerLine(0), frame.size());
                frame.unmap();
            }
        });
    }

    // From the host allowing to the first frame the viewer shows, the two started in the order the
    // chat service starts them: the viewer once the host holds the call (the accept goes out then).
    // Milliseconds, or -1 when none came.
    double firstPictureMs(const QList<CallIceServer> &servers)
    {
        const QString callId = QStringLiteral("bench-rd");
        const gint64 start = nowUs();
        const auto startViewer = [this, callId, servers] {
            startDetached(_viewer.engine().startAsViewer(callId, servers, QStringLiteral("Host"), 1002),
                          QStringLiteral("bench.viewer"));
        };
        startDetached(_host.engine().acceptAsHost(callId, servers, QStringLiteral("Viewer"), 1001, startViewer),
                      QStringLiteral("bench.host"));
        const bool shown = QTest::qWaitFor(
            [this] {
                const auto session = _viewer.engine().currentSession();
                return session && session->renderer && session->renderer->framesRendered() > 0;
            },
            waitMs);
        return shown ? (nowUs() - start) / 1000.0 : -1;
    }

    bool start()
    {
        const QString callId = QStringLiteral("bench-rd");
        TestAsync::run(_host.engine().acceptAsHost(callId, TestIceServers::loopbackOnly(), QStringLiteral("Viewer"), 1001));
        TestAsync::run(_viewer.engine().startAsViewer(callId, TestIceServers::loopbackOnly(), QStringLiteral("Host"), 1002));
        const bool active = QTest::qWaitFor(
            [this] { return _viewer.state() == RdSessionState::active && _host.state() == RdSessionState::active; },
            waitMs);
        if (!active) {
            return false;
        }
        if (_ownSink) {
            _viewer.engine().currentSession()->renderer->setVideoSink(&_sink);
        }
        return true;
    }

    RemoteDesktopService &viewerEngine() { return _viewer.engine(); }

    int hostBitrate() const
    {
        const auto capture = _screens->lastCapture();
        return capture ? capture->videoBitrate() : 0;
    }

private:
    std::shared_ptr<RecordingScreenSource> _screens;
    CallSignalRelay _relay;
    RemoteDesktopTestPeer _viewer;
    RemoteDesktopTestPeer _host;
    QVideoSink _sink;
    bool _ownSink = false;
};

// The viewer screen over the viewer's engine as a viewer window's whole content, at the screen's
// size in the top left corner, so that the host's marker shows at its own place.
class ViewerScreenWindow
{
public:
    ViewerScreenWindow(RemoteDesktopService &engine, FrameWatch &watch)
        : _screen(qEnvironmentVariable(viewerDisplayVariable))
    {
        ViewerWindowPacing::drawWithoutIdleTime();
        _qml.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&_qml);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Talvo.Remote\n"
                          "ApplicationWindow { x: 0; y: 0; width: 1920; height: 1080; visible: true\n"
                          "  RemoteDesktopViewerScreen { anchors.fill: parent }\n}",
                          QUrl(QStringLiteral("qrc:/bench/Viewer.qml")));
        _window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!_window) {
            std::cerr << "viewer window: " << component.errorString().toStdString() << std::endl;
            return;
        }
        auto *screen = _window->findChild<QQuickItem *>(QStringLiteral("remoteDesktopViewerScreen"));
        auto *model = qvariant_cast<RemoteDesktopViewerScreenViewModel *>(screen->property("model"));
        model->setService(&engine);
        auto *video = _window->findChild<QQuickItem *>(QStringLiteral("viewerVideo"));
        auto *sink = qvariant_cast<QVideoSink *>(video->property("videoSink"));
        QObject::connect(sink, &QVideoSink::videoFrameChanged, [&watch](QVideoFrame frame) {
            if (frame.map(QVideoFrame::ReadOnly)) {
                watch.seeHanded(frame.bits(0), frame.bytesPerLine(0), frame.size());
                frame.unmap();
            }
        });
        // Read where the frame was swapped (the render thread, unless the platform renders on this
        // one), at once: the reader's display connection is used on that thread alone.
        QObject::connect(
            _window.get(), &QQuickWindow::frameSwapped, _window.get(),
            [this, &watch] { watch.seeLuma(FrameWatch::brightness(_screen.pixelAt(markerArea.center()))); },
            Qt::DirectConnection);
    }

    bool showing(const FrameWatch &watch) const
    {
        return _window && _screen.isOpen() && QTest::qWaitFor([&watch] { return watch.frames() > 30; }, waitMs);
    }

private:
    TestXScreenReader _screen;
    QQmlEngine _qml;
    std::unique_ptr<QQuickWindow> _window;
};

// The host's encoder rate, for the bare pipeline to use the same; found by the warm-up session.
int hostBitrate = 0;

// Both measurements on one running source: the frame rate first, then markers one after another.
void measure(benchmark::State &state, TestXClient &client, FrameWatch &watch)
{
    ScreenAnimation animation(client);
    QTest::qWait(1000);
    const double fps = measureFrameRate(watch);
    std::vector<double> delays;
    std::vector<double> handed;
    for (auto _ : state) {
        watch.drawMarker(client);
        const double ms = watch.markerDelayMs();
        if (ms < 0) {
            state.SkipWithError("the marker did not show");
            return;
        }
        if (watch.handedDelayMs() >= 0) {
            handed.push_back(watch.handedDelayMs());
        }
        state.SetIterationTime(ms / 1000.0);
        delays.push_back(ms);
        // Let the frames in flight pass before the next marker.
        QTest::qWait(200);
    }
    // The mean (the time column) follows the slowest markers on a busy machine; the median does not.
    std::sort(delays.begin(), delays.end());
    state.counters["fps"] = fps;
    state.counters["medianMs"] = delays[delays.size() / 2];
    state.counters["p95Ms"] = delays[std::min(delays.size() - 1, delays.size() * 95 / 100)];
    if (!handed.empty()) {
        std::sort(handed.begin(), handed.end());
        state.counters["handedMedianMs"] = handed[handed.size() / 2];
    }
}

void BM_LatencyAndFrameRateBare(benchmark::State &state)
{
    TestXClient client(xvfb->displayName());
    FrameWatch watch;
    BarePipeline pipeline(watch, hostBitrate);
    if (!pipeline.running(watch)) {
        state.SkipWithError("the bare pipeline gave no frame");
        return;
    }
    measure(state, client, watch);
}

void BM_LatencyAndFrameRateEngines(benchmark::State &state)
{
    TestXClient client(xvfb->displayName());
    FrameWatch watch;
    EngineSession session(watch);
    if (!session.start()) {
        state.SkipWithError("the session did not become active");
        return;
    }
    measure(state, client, watch);
}

void BM_LatencyAndFrameRateViewerScreen(benchmark::State &state)
{
    TestXClient client(xvfb->displayName());
    FrameWatch watch;
    EngineSession session(watch, false);
    if (!session.start()) {
        state.SkipWithError("the session did not become active");
        return;
    }
    ViewerScreenWindow window(session.viewerEngine(), watch);
    if (!window.showing(watch)) {
        state.SkipWithError("the viewer screen showed no frame");
        return;
    }
    measure(state, client, watch);
}

// --- the first picture, as the run command has it

// The relays the development server hands out with every call when the run command starts it.
QList<CallIceServer> serversAsRun()
{
    return {coturn->turnServer(), coturn->turnsServer()};
}

// A bare pair: one webrtcbin sends the screen captured and encoded as the host does, the other
// decodes what arrives, both with the run command's relays beside their host candidates.
class BareVideoPair
{
public:
    BareVideoPair()
    {
        _sender.pipeline =
            _pipeline(capturedAndEncoded(hostBitrateOrDefault())
                      + QStringLiteral("rtpvp8pay pt=96 mtu=1200 picture-id-mode=15-bit ! "
                                       "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000 ! "
                                       "webrtcbin name=webrtc bundle-policy=max-bundle"));
        _receiver.pipeline = _pipeline(QStringLiteral("webrtcbin name=webrtc bundle-policy=max-bundle"));
        for (Peer *peer : {&_sender, &_receiver}) {
            peer->pair = this;
            peer->webrtc = gst_bin_get_by_name(GST_BIN(peer->pipeline), "webrtc");
            for (const CallIceServer &relay : serversAsRun()) {
                const qsizetype colon = relay.url.indexOf(QLatin1Char(':'));
                const QString url = QStringLiteral("%1://%2:%3@%4")
                                        .arg(relay.url.left(colon),
                                             QString::fromLatin1(QUrl::toPercentEncoding(*relay.username)),
                                             QString::fromLatin1(QUrl::toPercentEncoding(*relay.credential)),
                                             relay.url.mid(colon + 1));
                gboolean added = FALSE;
                g_signal_emit_by_name(peer->webrtc, "add-turn-server", url.toUtf8().constData(), &added);
            }
            IceAgentSetup::prepare(peer->webrtc);
        }
        _sender.other = &_receiver;
        _receiver.other = &_sender;
        GstCaps *caps = gst_caps_from_string("application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000");
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        g_signal_emit_by_name(_receiver.webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps,
                              &transceiver);
        if (transceiver) {
            gst_object_unref(transceiver);
        }
        gst_caps_unref(caps);
        for (Peer *peer : {&_sender, &_receiver}) {
            g_signal_connect(peer->webrtc, "on-ice-candidate", G_CALLBACK(onCandidate), peer);
        }
        g_signal_connect(_receiver.webrtc, "pad-added", G_CALLBACK(onPad), this);
    }

    ~BareVideoPair()
    {
        for (Peer *peer : {&_sender, &_receiver}) {
            gst_element_set_state(peer->pipeline, GST_STATE_NULL);
            gst_object_unref(peer->webrtc);
            gst_object_unref(peer->pipeline);
        }
    }

    // From its start to its first decoded frame: milliseconds, or -1 when none came.
    double firstPictureMs()
    {
        const gint64 start = nowUs();
        for (Peer *peer : {&_sender, &_receiver}) {
            gst_element_set_state(peer->pipeline, GST_STATE_PLAYING);
        }
        // The viewer offers, as the engines do.
        GstPromise *promise = gst_promise_new_with_change_func(onOffer, this, nullptr);
        g_signal_emit_by_name(_receiver.webrtc, "create-offer", nullptr, promise);
        if (!QTest::qWaitFor([this] { return _firstFrameUs.load() != 0; }, waitMs)) {
            return -1;
        }
        return (_firstFrameUs.load() - start) / 1000.0;
    }

private:
    struct Peer
    {
        BareVideoPair *pair = nullptr;
        Peer *other = nullptr;
        GstElement *pipeline = nullptr;
        GstElement *webrtc = nullptr;
    };

    static int hostBitrateOrDefault() { return hostBitrate > 0 ? hostBitrate : 2000000; }

    static GstElement *_pipeline(const QString &description)
    {
        GError *error = nullptr;
        GstElement *parsed = gst_parse_launch(description.toUtf8().constData(), &error);
        if (error) {
            std::cerr << "bare pair: " << error->message << std::endl;
            g_error_free(error);
        }
        if (GST_IS_PIPELINE(parsed)) {
            return parsed;
        }
        // A single element comes back as itself.
        GstElement *pipeline = gst_pipeline_new(nullptr);
        gst_bin_add(GST_BIN(pipeline), parsed);
        return pipeline;
    }

    static void onCandidate(GstElement *, guint mline, gchar *candidate, Peer *peer)
    {
        g_signal_emit_by_name(peer->other->webrtc, "add-ice-candidate", mline, candidate);
    }

    static void onPad(GstElement *webrtc, GstPad *pad, BareVideoPair *pair)
    {
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) {
            return;
        }
        GstElement *decode = gst_parse_bin_from_description(
            "queue ! rtpvp8depay ! vp8dec ! videoconvert ! video/x-raw,format=RGBA ! appsink name=sink sync=false",
            TRUE, nullptr);
        GstElement *sink = gst_bin_get_by_name(GST_BIN(decode), "sink");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = [](GstAppSink *appSink, gpointer data) {
            if (GstSample *sample = gst_app_sink_pull_sample(appSink)) {
                gint64 none = 0;
                static_cast<BareVideoPair *>(data)->_firstFrameUs.compare_exchange_strong(none, nowUs());
                gst_sample_unref(sample);
            }
            return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, pair, nullptr);
        gst_object_unref(sink);
        gst_bin_add(GST_BIN(GST_ELEMENT_PARENT(webrtc)), decode);
        gst_element_sync_state_with_parent(decode);
        GstPad *sinkPad = gst_element_get_static_pad(decode, "sink");
        gst_pad_link(pad, sinkPad);
        gst_object_unref(sinkPad);
    }

    static void onOffer(GstPromise *promise, gpointer data)
    {
        auto *pair = static_cast<BareVideoPair *>(data);
        exchangeBareDescription(promise, "offer", pair->_receiver.webrtc, pair->_sender.webrtc);
        GstPromise *answering = gst_promise_new_with_change_func(onAnswer, pair, nullptr);
        g_signal_emit_by_name(pair->_sender.webrtc, "create-answer", nullptr, answering);
    }

    static void onAnswer(GstPromise *promise, gpointer data)
    {
        auto *pair = static_cast<BareVideoPair *>(data);
        exchangeBareDescription(promise, "answer", pair->_sender.webrtc, pair->_receiver.webrtc);
    }

    Peer _sender;
    Peer _receiver;
    std::atomic<gint64> _firstFrameUs{0};
};

void BM_FirstPictureBare(benchmark::State &state)
{
    for (auto _ : state) {
        BareVideoPair pair;
        const double ms = pair.firstPictureMs();
        if (ms < 0) {
            state.SkipWithError("the bare pair showed no frame");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

void BM_FirstPictureEngines(benchmark::State &state)
{
    const EnvironmentAsRun environment;
    for (auto _ : state) {
        FrameWatch watch;
        EngineSession session(watch, false);
        const double ms = session.firstPictureMs(serversAsRun());
        if (ms < 0) {
            state.SkipWithError("the viewer showed no frame");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

// --- receiving a session

constexpr char hostPeerFlag[] = "--host-peer";
const QString receivedSessionId = QStringLiteral("bench-rd-received");

// The host's process: shares the display it is given until its input closes.
int runHostPeer(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    GstSupport::ensureInitialized();
    const QString display = QString::fromLocal8Bit(argv[2]);
    std::unique_ptr<RemoteDesktopTestPeer> host;
    PeerProcessChild signals([&host](const CallSignalEvent &event) { host->deliver()(event); });
    host = std::make_unique<RemoteDesktopTestPeer>(
        PeerProcessChild::sendSignal(),
        RemoteDesktopTestPeer::Setup{std::make_shared<X11ScreenSource>(display), nullptr, nullptr});
    startDetached(host->engine().acceptAsHost(receivedSessionId, TestIceServers::loopbackOnly(),
                                              QStringLiteral("Viewer"), 1001),
                  QStringLiteral("bench.host"));
    app.exec();
    host.reset();
    return 0;
}

void BM_ReceivingSession(benchmark::State &state)
{
    TestXClient client(xvfb->displayName());
    std::unique_ptr<RemoteDesktopTestPeer> viewer;
    PeerProcess host;
    const bool started =
        host.start({QString::fromLatin1(hostPeerFlag), xvfb->displayName()}, [&viewer](const CallSignalEvent &event) {
            if (viewer) {
                viewer->deliver()(event);
            }
        });
    viewer = std::make_unique<RemoteDesktopTestPeer>(host.sendSignal(), RemoteDesktopTestPeer::Setup{});
    ReceivingCost::ReadingSink shown;
    const auto done = qScopeGuard([&] {
        host.stop();
        viewer.reset();
    });
    if (!started) {
        state.SkipWithError("the host's process did not start");
        return;
    }
    ScreenAnimation animation(client);
    TestAsync::run(viewer->engine().startAsViewer(receivedSessionId, TestIceServers::loopbackOnly(),
                                                  QStringLiteral("Host"), 1002));
    if (!QTest::qWaitFor([&] { return viewer->state() == RdSessionState::active; }, waitMs)) {
        state.SkipWithError("the session did not become active");
        return;
    }
    viewer->engine().currentSession()->renderer->setVideoSink(shown.sink());
    if (!QTest::qWaitFor([&] { return shown.frames() > 30; }, waitMs)) {
        state.SkipWithError("no frame arrived");
        return;
    }
    for (auto _ : state) {
        ReceivingCost::measure(state, shown);
    }
}

void BM_FrameSourceAlone1080p(benchmark::State &state)
{
    ReceivingCost::frameSourceAlone(state, TestXvfb::width, TestXvfb::height, X11ScreenSource::frameRate);
}

BENCHMARK(BM_LatencyAndFrameRateBare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LatencyAndFrameRateEngines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_LatencyAndFrameRateViewerScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FirstPictureBare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FirstPictureEngines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReceivingSession)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_FrameSourceAlone1080p)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// Starts the viewer screen's display and runs this program again on it, passing the arguments on.
int runOnViewerDisplay(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestXvfb viewerDisplay;
    if (!viewerDisplay.start()) {
        std::cerr << "the viewer's Xvfb did not start: " << viewerDisplay.output().toStdString() << std::endl;
        return 1;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(viewerDisplayVariable), viewerDisplay.displayName());
    environment.insert(QStringLiteral("DISPLAY"), viewerDisplay.displayName());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.setProcessEnvironment(environment);
    run.start(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
    run.waitForFinished(-1);
    viewerDisplay.stop();
    return run.exitStatus() == QProcess::NormalExit ? run.exitCode() : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // The C library set up as the program sets it up at its start, which decides what memory a
    // received frame costs.
    FreedMemory::keepLargeBlocksApart();
    if (argc > 2 && QByteArray(argv[1]) == hostPeerFlag) {
        return runHostPeer(argc, argv);
    }
    if (qEnvironmentVariableIsEmpty(viewerDisplayVariable)) {
        return runOnViewerDisplay(argc, argv);
    }
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    qputenv("QT_LOGGING_RULES", "talvo.*.info=false;talvo.*.debug=false");
    GstSupport::ensureInitialized();
    TestXvfb display;
    if (!display.start()) {
        std::cerr << "Xvfb did not start: " << display.output().toStdString() << std::endl;
        return 1;
    }
    xvfb = &display;
    TestCoturn turn;
    if (!turn.start()) {
        std::cerr << "coturn did not start: " << turn.output().toStdString() << std::endl;
        return 1;
    }
    coturn = &turn;

    // One session first, so that loading the plug-ins and making the DTLS certificate is not timed.
    {
        FrameWatch watch;
        EngineSession warmUp(watch);
        if (!warmUp.start()) {
            std::cerr << "the warm-up session did not become active" << std::endl;
            return 1;
        }
        hostBitrate = warmUp.hostBitrate();
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    display.stop();
    return 0;
}
