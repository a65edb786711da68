/*
 * Drives two session engines against each other: signals pass through a relay that also records
 * them, video ends in a sink whose pixels are read back, and an X client watches what input does
 * to the display. Where a message must have no effect there is nothing to wait for, so a later
 * message is sent and its effect awaited instead. The first test function starts the session,
 * endingHangsUpOnce ends it, and the last one starts another with signals held and dropped on the
 * way. Waits run in real time, while the engines' timers move when a test advances the fake clock.
 */
#include "calls/rtc/LocalMediaStream.h"
#include "calls/rtc/VideoRenderer.h"
#include "platform/AsyncTask.h"
#include "remote/DesktopHostChannels.h"
#include "remote/RemoteDesktopService.h"
#include "remote/X11InputInjector.h"
#include "remote/X11RemoteHostHandler.h"
#include "remote/X11ScreenSource.h"
#include "support/CallSignalRelay.h"
#include "support/FakeClock.h"
#include "support/RecordingScreenSource.h"
#include "support/RemoteDesktopTestPeer.h"
#include "support/TestAsync.h"
#include "support/TestIceServers.h"
#include "support/TestRegistry.h"
#include "support/TestXClient.h"
#include "support/TestXvfb.h"

#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

#include <X11/X.h>
#include <X11/keysym.h>

// A viewer and a host engine in one process on loopback, the host sharing an Xvfb display of the
// test's own: the viewer sees the host's screen, its input reaches the display, and the control
// channel carries the resolution, quality hints and clipboard contents. One session serves the
// test functions in order; the process clock is a fake one, so that nothing times out unasked.

namespace {

// Real milliseconds: the QTRY macros run the event loop and know nothing of the fake clock. A wait
// ends as soon as its condition holds, so the length costs time only in a failing run.
constexpr int loopbackWaitMs = 60000;
const QString loopbackCallId = QStringLiteral("rd-loopback");

// The colour of a pixel of a video frame (RGBA as the renderer gets it).
QColor pixelAt(QVideoFrame frame, QPoint point)
{
    // Before the first frame has arrived there is nothing to map. The invalid colour returned then
    // is refused by near(), so a polling test keeps waiting instead of comparing garbage.
    if (!frame.isValid() || !frame.map(QVideoFrame::ReadOnly)) {
        return QColor();
    }
    QColor color;
    // A point beyond the frame leaves the colour invalid, but the frame is mapped by now and still
    // has to reach unmap() below, so there is no early return here.
    if (point.x() < frame.width() && point.y() < frame.height()) {
        // Rows are bytesPerLine apart, which may be more than width * 4 when they are padded. With
        // 7680 bytes per line, the point (349, 249) is at byte 249 * 7680 + 349 * 4 = 1913716.
        const uchar *pixel = frame.bits(0) + point.y() * frame.bytesPerLine(0) + point.x() * 4;
        color = QColor(pixel[0], pixel[1], pixel[2]);
    }
    frame.unmap();
    return color;
}

// Video coding changes colours a little, so each channel may be off by up to 39. For (230, 20, 20)
// a red of 191 still passes and 190 does not; an invalid colour fails whatever its channels hold.
bool near(const QColor &a, const QColor &b)
{
    return a.isValid() && std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40
        && std::abs(a.blue() - b.blue()) < 40;
}

// Works on a copy, so a caller can alter its object and send it again, as the press and wheel
// objects are below. A "t" already among the fields would be replaced.
QJsonObject input(const QString &type, const QJsonObject &fields)
{
    QJsonObject message = fields;
    message.insert(QStringLiteral("t"), type);
    return message;
}

QJsonObject clipboardText(const QString &text)
{
    return {{QStringLiteral("t"), QStringLiteral("clipboard")}, {QStringLiteral("text"), text}};
}

// The size is the seed: the same size gives the same bytes in each run, which makes a failure
// repeatable. The bytes are no real PNG, so the image tests depend on them being carried without
// being decoded.
QByteArray loopbackBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    for (char &byte : bytes) {
        byte = char(generator.bounded(256));
    }
    return bytes;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and each works on the session
// the one before left behind. Moving or inserting a function changes the state that the later ones
// start from.
class TestRemoteDesktopLoopback : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScopedFakeClock> _fakeClock;
    TestXvfb _xvfb;
    std::unique_ptr<TestXClient> _client;
    // Shared with the host's setup and kept here as well, so that a test can reach the capture the
    // host started and read its bitrate.
    std::shared_ptr<RecordingScreenSource> _screens;
    std::unique_ptr<CallSignalRelay> _relay;
    std::unique_ptr<RemoteDesktopTestPeer> _viewer;
    std::unique_ptr<RemoteDesktopTestPeer> _host;
    // The renderer is given this address and keeps it after the test function returns, so the sink
    // belongs to the fixture and not to that function.
    QVideoSink _sink;

    // Dereferences without a check: call it only between _start() and the end of the session. It
    // returns a copy, so a polling macro has to call it again on each try, as it does when the
    // call stands in its expression.
    RdSessionSnapshot _viewerSession() const { return *_viewer->engine().currentSession(); }

    // As the chat service starts a session: the viewer starts (on the server's word that the call
    // was accepted) as soon as the host holds the call, while the host's capture still starts; its
    // offer waits in the host for the capture.
    void _start()
    {
        bool viewerStarted = false;
        const auto startViewer = [this, &viewerStarted] {
            viewerStarted = true;
            // Detached because this runs within the host's accept; waiting here for the viewer
            // would hold up the very step that calls back.
            startDetached(_viewer->engine().startAsViewer(loopbackCallId, TestIceServers::loopbackOnly(),
                                                          QStringLiteral("Host"), 1002),
                          QStringLiteral("test.viewer"));
        };
        TestAsync::run(_host->engine().acceptAsHost(loopbackCallId, TestIceServers::loopbackOnly(),
                                                    QStringLiteral("Viewer"), 1001, startViewer));
        // Checked without a wait: the host has to have called back by the time its accept is
        // finished. A failing QVERIFY leaves this helper alone, and the calling test function goes
        // on with the failure recorded.
        QVERIFY(viewerStarted);
    }

    // The states are optional, and an empty one is not equal to active, so this is also false
    // while a side has no session.
    bool _bothActive() const
    {
        return _viewer->state() == RdSessionState::active && _host->state() == RdSessionState::active;
    }

    // The viewer's screen shows what was sent before: a message the host sends after it arrived.
    void _syncControl()
    {
        // From 1000 to 1499, so it differs from the display's own width, and random, so that a
        // value left by an earlier call is unlikely to satisfy the wait at once. The height is
        // sent as 1080 to leave the recorded one unchanged.
        const int width = 1000 + int(QRandomGenerator::global()->bounded(500));
        _host->engine().sendControlMessage(
            {{QStringLiteral("t"), QStringLiteral("res")}, {QStringLiteral("w"), width}, {QStringLiteral("h"), 1080}});
        QTRY_COMPARE_WITH_TIMEOUT(_viewerSession().screenWidth, std::optional(width), loopbackWaitMs);
    }

    // Likewise towards the host: a clipboard text the host applies.
    void _syncToHost()
    {
        // Random for the same reason as the width above. Each call replaces the host's clipboard
        // text and adds one entry to its list of texts set, which tests that count entries must
        // allow for.
        const QString marker = QStringLiteral("marker-") + QString::number(QRandomGenerator::global()->generate());
        _viewer->engine().sendControlMessage(
            {{QStringLiteral("t"), QStringLiteral("clipboard")}, {QStringLiteral("text"), marker}});
        QTRY_COMPARE_WITH_TIMEOUT(_host->clipboard().text(), marker, loopbackWaitMs);
    }

    // Finishing the request does not mean that the answer has been applied; callers wait for the
    // viewer's clipboard afterwards.
    void _pull() { TestAsync::run(_viewer->engine().requestRemoteClipboardToLocal()); }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes first, so that the fake clock is in place before an engine can read the time or
        // set a timer.
        _fakeClock = std::make_unique<ScopedFakeClock>();
        QVERIFY2(_xvfb.start(), qPrintable(_xvfb.output()));
        _client = std::make_unique<TestXClient>(_xvfb.displayName());
        QVERIFY(_client->isOpen());
        _screens = std::make_shared<RecordingScreenSource>(std::make_shared<X11ScreenSource>(_xvfb.displayName()));
        _relay = std::make_unique<CallSignalRelay>();
        // An empty setup will do for the viewer: it shares no screen and takes no input.
        _viewer = std::make_unique<RemoteDesktopTestPeer>(_relay->sendSignalFrom(CallSignalRelay::Side::caller),
                                                          RemoteDesktopTestPeer::Setup{});
        // The viewer sends positions as fractions from 0 to 1, and this geometry gives the pixels
        // they stand for. first() needs a screen in the list, so the X server has to be running by
        // now.
        std::shared_ptr<X11InputInjector> injector =
            X11InputInjector::open(_xvfb.displayName(), _screens->screens().first().geometry);
        QVERIFY(injector);
        _host = std::make_unique<RemoteDesktopTestPeer>(
            _relay->sendSignalFrom(CallSignalRelay::Side::callee),
            RemoteDesktopTestPeer::Setup{
                _screens,
                std::make_shared<HostMethodChannel>(DesktopHostChannels::remoteName, X11RemoteHostHandler(injector)),
                nullptr});
        // The peers are built with the relay's senders and the relay needs the peers' receivers.
        // Joining last resolves the circle, and no signal may be sent before it.
        _relay->join(_viewer->deliver(), _host->deliver());
    }

    // Users go before what they use: the peers before the relay they send through, the X client
    // before the server stops, and the clock last because the engines may still have timers on it.
    void cleanupTestCase()
    {
        _viewer.reset();
        _host.reset();
        _relay.reset();
        _client.reset();
        _xvfb.stop();
        _fakeClock.reset();
    }

    void bothSidesBecomeActiveWithTheHostsScreenSize()
    {
        _start();
        QTRY_VERIFY_WITH_TIMEOUT(_bothActive(), loopbackWaitMs);
        // Width and height come in one message, so once the width is there the height can be
        // compared without waiting. The file channel opens on its own schedule and is waited for
        // on each side.
        QTRY_COMPARE_WITH_TIMEOUT(_viewerSession().screenWidth, std::optional(TestXvfb::width), loopbackWaitMs);
        QCOMPARE(_viewerSession().screenHeight, std::optional(TestXvfb::height));
        QTRY_COMPARE_WITH_TIMEOUT(_viewerSession().fileChannelState, RdFileChannelState::ready, loopbackWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(_host->engine().currentSession()->fileChannelState, RdFileChannelState::ready,
                                  loopbackWaitMs);
        // The host sends its screen only; it shows nothing itself.
        QVERIFY(!_host->engine().currentSession()->renderer);
        QVERIFY(_viewerSession().renderer);
        // The call's id is part of the source's id, here "rd-remote-rd-loopback".
        QCOMPARE(_viewerSession().renderer->source()->id(), QStringLiteral("rd-remote-") + loopbackCallId);
    }

    void aRectangleDrawnOnTheHostShowsInTheViewer()
    {
        _viewerSession().renderer->setVideoSink(&_sink);
        const QRect rectangle(200, 150, 300, 200);
        const QColor red(230, 20, 20);
        _client->fillRectangle(rectangle, red);
        // The centre of this QRect is (349, 249), as its last pixel is (499, 349). Far from the
        // edges, it is not touched by the blur that coding leaves there.
        QTRY_VERIFY_WITH_TIMEOUT(near(pixelAt(_sink.videoFrame(), rectangle.center()), red), loopbackWaitMs);
        QCOMPARE(_sink.videoFrame().size(), QSize(TestXvfb::width, TestXvfb::height));
        // (100, 100) is left of and above the rectangle, which starts at (200, 150); a frame that
        // is red all over would pass the check above but not this one.
        QVERIFY(!near(pixelAt(_sink.videoFrame(), QPoint(100, 100)), red));
    }

    void viewerInputReachesTheHostsDisplay()
    {
        using Event = TestXClient::Event;
        const auto send = [this](const QString &type, const QJsonObject &fields) {
            _viewer->engine().sendInputEvent(input(type, fields));
        };
        const auto at = [](double x, double y) {
            return QJsonObject{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
        };
        // Throws away what was collected so far, so that the list compared at the end begins with
        // this function's own events.
        _client->takeEvents();

        // 0.25 * 1920 is 480 and 0.5 * 1080 is 540.
        send(QStringLiteral("mm"), at(0.25, 0.5));
        QTRY_COMPARE_WITH_TIMEOUT(_client->pointer(), QPoint(480, 540), loopbackWaitMs);
        // The next move passes the host's rate limit only on a later millisecond.
        _fakeClock->clock.advance(std::chrono::milliseconds(20));
        // The far edge belongs to the last pixel: 1.0 gives 1919 and 1079, not 1920 and 1080,
        // which would be off the screen.
        send(QStringLiteral("mm"), at(1.0, 1.0));
        QTRY_COMPARE_WITH_TIMEOUT(_client->pointer(), QPoint(1919, 1079), loopbackWaitMs);

        // A press carries its own position. The pointer is at (1919, 1079) and no move is sent,
        // yet it must be at (960, 540) when the button is down. The clock stands still here, so
        // the limit on moves must not hold this position back.
        QJsonObject press = at(0.5, 0.5);
        press.insert(QStringLiteral("b"), 1);
        send(QStringLiteral("md"), press);
        QTRY_COMPARE_WITH_TIMEOUT(_client->buttonMask(), unsigned(Button1Mask), loopbackWaitMs);
        QCOMPARE(_client->pointer(), QPoint(960, 540));
        QJsonObject release = at(0.5, 0.5);
        release.insert(QStringLiteral("b"), 1);
        send(QStringLiteral("mu"), release);
        QTRY_COMPARE_WITH_TIMEOUT(_client->buttonMask(), 0u, loopbackWaitMs);
        // A secondary click released as the viewer reports it: no button still held.
        press.insert(QStringLiteral("b"), 3);
        send(QStringLiteral("md"), press);
        QTRY_COMPARE_WITH_TIMEOUT(_client->buttonMask(), unsigned(Button3Mask), loopbackWaitMs);
        // Zero names no button to release. The expected events have button 3 going up for it, so
        // the host must know for itself which one it holds.
        release.insert(QStringLiteral("b"), 0);
        send(QStringLiteral("mu"), release);
        QTRY_COMPARE_WITH_TIMEOUT(_client->buttonMask(), 0u, loopbackWaitMs);

        // X reports a wheel step as a press and release of button 4 or 5. Such a pair is over too
        // soon to be seen in the button mask, so the steps are checked in the event list alone: dy
        // 1 gives button 4 and dy -1 gives button 5.
        QJsonObject wheel = at(0.5, 0.5);
        wheel.insert(QStringLiteral("dy"), 1);
        send(QStringLiteral("ms"), wheel);
        wheel.insert(QStringLiteral("dy"), -1);
        send(QStringLiteral("ms"), wheel);

        // A quick Ctrl+C, all within one millisecond of the fake clock.
        send(QStringLiteral("kd"), {{QStringLiteral("k"), 162}, {QStringLiteral("m"), 1}});
        send(QStringLiteral("kd"), {{QStringLiteral("k"), 67}, {QStringLiteral("m"), 1}});
        // Both keys must be seen down before the releases are sent, or the whole stroke could pass
        // between two polls. Key 162 arrives as XK_Control_L and 67 as XK_c.
        QTRY_VERIFY_WITH_TIMEOUT(_client->isKeyDown(XK_Control_L) && _client->isKeyDown(XK_c), loopbackWaitMs);
        send(QStringLiteral("ku"), {{QStringLiteral("k"), 67}, {QStringLiteral("m"), 1}});
        send(QStringLiteral("ku"), {{QStringLiteral("k"), 162}, {QStringLiteral("m"), 0}});
        QTRY_VERIFY_WITH_TIMEOUT(!_client->isKeyDown(XK_Control_L) && !_client->isKeyDown(XK_c), loopbackWaitMs);

        // The order counts as well as the content: control goes down before c and up after it, or
        // the host's programs would see a plain c.
        const QList<Event> expected{
            {Event::Kind::buttonPress, 1},   {Event::Kind::buttonRelease, 1}, {Event::Kind::buttonPress, 3},
            {Event::Kind::buttonRelease, 3}, {Event::Kind::buttonPress, 4},   {Event::Kind::buttonRelease, 4},
            {Event::Kind::buttonPress, 5},   {Event::Kind::buttonRelease, 5}, {Event::Kind::keyPress, XK_Control_L},
            {Event::Kind::keyPress, XK_c},   {Event::Kind::keyRelease, XK_c}, {Event::Kind::keyRelease, XK_Control_L},
        };
        // takeEvents() empties the client's list, so the events of each poll are added to those
        // seen before; otherwise a sequence split over two polls would never match. The
        // parentheses keep the macro from reading the comma as the end of its argument.
        QList<Event> seen;
        QTRY_COMPARE_WITH_TIMEOUT((seen += _client->takeEvents(), seen), expected, loopbackWaitMs);
    }

    void hostClipboardTextCrossesOnAPull()
    {
        // The blanks and the line break around the text are gone when it arrives, while those
        // between the words stay.
        _host->clipboard().setText(QStringLiteral("  from the host \n"));
        _pull();
        QTRY_COMPARE_WITH_TIMEOUT(_viewer->clipboard().text(), QStringLiteral("from the host"), loopbackWaitMs);
        // Cut to 65,536 characters by the host, applied whole by the viewer.
        _host->clipboard().setText(QString(65537, QLatin1Char('h')));
        _pull();
        QTRY_COMPARE_WITH_TIMEOUT(_viewer->clipboard().text(), QString(65536, QLatin1Char('h')), loopbackWaitMs);
    }

    void viewerTakesClipboardContentsOnlyAsTheAnswerToItsPull()
    {
        const qsizetype before = _viewer->clipboard().textsSet().size();
        _host->engine().sendControlMessage(clipboardText(QStringLiteral("unasked")));
        // The control channel keeps its order: when this later message has taken effect, the
        // unasked text has been dealt with too.
        _syncControl();
        QCOMPARE(_viewer->clipboard().textsSet().size(), before);

        _host->clipboard().setText(QStringLiteral("asked"));
        _pull();
        QTRY_COMPARE_WITH_TIMEOUT(_viewer->clipboard().text(), QStringLiteral("asked"), loopbackWaitMs);
        // One answer per pull.
        _host->engine().sendControlMessage(clipboardText(QStringLiteral("second answer")));
        // The pull was used up by "asked", so the second text has to be dropped although it comes
        // from the same host moments later.
        _syncControl();
        QCOMPARE(_viewer->clipboard().text(), QStringLiteral("asked"));
        // Looks through the whole list, since an unasked text kept back and applied when the pull
        // opened would have been overwritten by now.
        QVERIFY(!_viewer->clipboard().textsSet().contains(QStringLiteral("unasked")));
    }

    void hostAppliesTextsOfAtMost65536Characters()
    {
        _viewer->engine().sendControlMessage(clipboardText(QString(65536, QLatin1Char('v'))));
        QTRY_COMPARE_WITH_TIMEOUT(_host->clipboard().text(), QString(65536, QLatin1Char('v')), loopbackWaitMs);
        // Counted after the longest permitted text was applied, so that text is not part of the
        // difference.
        const qsizetype before = _host->clipboard().textsSet().size();
        // The host refuses a text that is one character too long and does not cut it, unlike a
        // text of its own that it sends. An empty text is ignored too and does not clear the
        // clipboard.
        _viewer->engine().sendControlMessage(clipboardText(QString(65537, QLatin1Char('w'))));
        _viewer->engine().sendControlMessage(clipboardText(QString()));
        _syncToHost();
        // Only the marker was applied.
        QCOMPARE(_host->clipboard().textsSet().size(), before + 1);
    }

    void aFourMebibyteImageCrossesALargerOneSendsNothing()
    {
        _host->clipboard().setText(QStringLiteral("text beside the image"));
        // 4 * 1024 * 1024 = 4,194,304 bytes is the largest image that crosses; the next one is a
        // single byte longer.
        const QByteArray image = loopbackBytes(4'194'304);
        _host->clipboard().setImagePng(image);
        _pull();
        // Polls on the size, which is cheap and reads well in a failure, and compares the four
        // million bytes once.
        QTRY_COMPARE_WITH_TIMEOUT(_viewer->clipboard().imagePng().size(), image.size(), loopbackWaitMs);
        QCOMPARE(_viewer->clipboard().imagePng(), image);

        _host->clipboard().setImagePng(loopbackBytes(4'194'305));
        _pull();
        _syncControl();
        QCOMPARE(_viewer->clipboard().imagePng(), image);
        // With an image on the clipboard the text beside it is not sent, not even in place of an
        // image that is too large.
        QVERIFY(!_viewer->clipboard().textsSet().contains(QStringLiteral("text beside the image")));
        _host->clipboard().setImagePng(QByteArray());

        // The viewer's own image reaches the host unasked; one that is not base64 does not.
        const QByteArray small = loopbackBytes(5000);
        // The unreadable image goes first, so the arrival of the good one also shows that the
        // channel still works after it.
        _viewer->engine().sendControlMessage({{QStringLiteral("t"), QStringLiteral("clipboard_image")},
                                              {QStringLiteral("pngBase64"), QStringLiteral("%%%")}});
        _viewer->engine().sendControlMessage({{QStringLiteral("t"), QStringLiteral("clipboard_image")},
                                              {QStringLiteral("pngBase64"), QString::fromLatin1(small.toBase64())}});
        QTRY_COMPARE_WITH_TIMEOUT(_host->clipboard().imagePng(), small, loopbackWaitMs);
    }

    void resolutionWithOnlyAWidthKeepsTheHeight()
    {
        // The fraction is cut off, not rounded: 1280.9 becomes 1280. The missing height leaves the
        // 1080 of the messages before.
        _host->engine().sendControlMessage(
            {{QStringLiteral("t"), QStringLiteral("res")}, {QStringLiteral("w"), 1280.9}});
        QTRY_COMPARE_WITH_TIMEOUT(_viewerSession().screenWidth, std::optional(1280), loopbackWaitMs);
        QCOMPARE(_viewerSession().screenHeight, std::optional(1080));
        _host->engine().sendControlMessage({{QStringLiteral("t"), QStringLiteral("res")},
                                            {QStringLiteral("w"), TestXvfb::width},
                                            {QStringLiteral("h"), TestXvfb::height}});
        QTRY_COMPARE_WITH_TIMEOUT(_viewerSession().screenWidth, std::optional(TestXvfb::width), loopbackWaitMs);
    }

    void qualityHintsCapTheHostsVideo()
    {
        const auto capture = _screens->lastCapture();
        QVERIFY(capture);
        // Read before the first hint of the session, so this is the capture's own bitrate, to
        // which lifting a cap has to return.
        const int unlimited = capture->videoBitrate();
        const auto hint = [this](const QJsonValue &maxBitrate) {
            QJsonObject message{{QStringLiteral("t"), QStringLiteral("quality")}};
            // Undefined stands for a message without the field, which the host must treat like a
            // cap of zero.
            if (!maxBitrate.isUndefined()) {
                message.insert(QStringLiteral("maxBitrate"), maxBitrate);
            }
            _viewer->engine().sendControlMessage(message);
            // The hint and the marker take the same channel in order, so once the marker is
            // applied the bitrate can be compared at once.
            _syncToHost();
        };
        hint(800'000);
        QCOMPARE(capture->videoBitrate(), 800'000);
        hint(0);
        QCOMPARE(capture->videoBitrate(), unlimited);
        // Sets a cap first, so that there is one for the negative value to lift; without it the
        // bitrate would be the unlimited one in either case. The 4,000,000 below serves the
        // missing field in the same way.
        hint(2'000'000);
        hint(-5);
        QCOMPARE(capture->videoBitrate(), unlimited);
        hint(4'000'000);
        hint(QJsonValue::Undefined);
        QCOMPARE(capture->videoBitrate(), unlimited);
    }

    void aRepeatedAnswerIsIgnored()
    {
        // Searches from the end for the latest answer. The iterators come from separate calls, so
        // sentBy() has to return a reference to one and the same list.
        const auto answer =
            std::find_if(_relay->sentBy(CallSignalRelay::Side::callee).rbegin(),
                         _relay->sentBy(CallSignalRelay::Side::callee).rend(),
                         [](const CallSignalOutbound &signal) { return signal.signalType == CallSignalType::answer; });
        QVERIFY(answer != _relay->sentBy(CallSignalRelay::Side::callee).rend());
        // Handed straight to the engine and not through the relay. The viewer has this answer
        // already, and a second one must neither fail the session nor lead to a new offer.
        TestAsync::run(_viewer->engine().handleRemoteSignal(CallSignalType::answer, answer->sdp, std::nullopt,
                                                            std::nullopt, std::nullopt));
        QCOMPARE(_relay->offersSeen(), 1);
        QCOMPARE(_viewer->state(), std::optional(RdSessionState::active));
    }

    void aShortSilenceReconnectsOnTheSameConnection()
    {
        // A new connection would need a new offer, so an unchanged count shows that the old one
        // was kept.
        const int offers = _relay->offersSeen();
        // Quiet for six seconds on the fake clock, in one go: the watchdogs hear nothing in between.
        _fakeClock->clock.advance(std::chrono::milliseconds(6500));
        QTRY_VERIFY_WITH_TIMEOUT(
            _viewer->state() == RdSessionState::reconnecting || _host->state() == RdSessionState::reconnecting, loopbackWaitMs);
        // Packets are heard again before the five seconds of the rebuild pass. The viewer reports
        // once a second (0.5 to 1.5 s apart): each fake second waits long enough in real time for
        // a report to come, also on a busy machine.
        for (int second = 0; second < 4 && !_bothActive(); ++second) {
            // The real wait comes before the step of the clock, so that packets have arrived by
            // the time the watchdogs look.
            QTest::qWait(3000);
            _fakeClock->clock.advance(std::chrono::milliseconds(1000));
        }
        QVERIFY(_bothActive());
        QCOMPARE(_relay->offersSeen(), offers);
        // Neither the rebuild nor the deadline is left: only the two watchdogs' ticks are due.
        QCOMPARE(_fakeClock->clock.pendingTimers(), 2);
    }

    void anActiveHostAnswersAViewerThatStartedOverOnANewConnection()
    {
        // The viewer's side starts over on a connection of its own while the host saw nothing
        // wrong: webrtcbin cannot take the new offer on the old connection, so the host answers
        // on a new one and stays active throughout.
        auto restarted = std::make_unique<RemoteDesktopTestPeer>(_relay->sendSignalFrom(CallSignalRelay::Side::caller),
                                                                 RemoteDesktopTestPeer::Setup{});
        // From here on the relay delivers the host's signals to the new peer, and the old viewer
        // gets no answer meant for it.
        _relay->join(restarted->deliver(), _host->deliver());
        // Marks where the host's new snapshots begin. Checking each one from here finds even a
        // brief reconnecting that the final state would hide.
        const qsizetype hostSnapshots = _host->snapshots().size();
        const int offers = _relay->offersSeen();
        TestAsync::run(restarted->engine().startAsViewer(loopbackCallId, TestIceServers::loopbackOnly(), QStringLiteral("Host"), 1002));
        QTRY_COMPARE_WITH_TIMEOUT(restarted->state(), std::optional(RdSessionState::active), loopbackWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(_host->engine().currentSession()->fileChannelState, RdFileChannelState::ready,
                                  loopbackWaitMs);
        QCOMPARE(_relay->offersSeen(), offers + 1);
        for (qsizetype i = hostSnapshots; i < _host->snapshots().size(); ++i) {
            QCOMPARE(_host->snapshots().at(i)->state, RdSessionState::active);
        }
        // The assignment destroys the old viewer, and the functions that follow reach the living
        // one through _viewer.
        _viewer = std::move(restarted);
        // The new connection carries input too.
        _viewer->engine().sendInputEvent(
            input(QStringLiteral("mm"), {{QStringLiteral("x"), 0.5}, {QStringLiteral("y"), 0.25}}));
        // 0.5 * 1920 is 960 and 0.25 * 1080 is 270. The pointer was last left at (960, 540), so
        // the wait cannot be met by an old position.
        QTRY_COMPARE_WITH_TIMEOUT(_client->pointer(), QPoint(960, 270), loopbackWaitMs);
    }

    void endingHangsUpOnce()
    {
        // _viewer is the restarted peer by now, and its list holds just the hangup of this call.
        TestAsync::run(_viewer->engine().endSession());
        QCOMPARE(_viewer->hangups(), QStringList{loopbackCallId});
        QCOMPARE(_viewer->snapshots().last()->state, RdSessionState::ended);
        QCOMPARE(_viewer->snapshots().last()->fileChannelState, RdFileChannelState::unavailable);
        QVERIFY(!_viewer->engine().currentSession());
        // With false the host ends its session without a hangup, so the call is hung up once
        // although both sides end.
        TestAsync::run(_host->engine().endSession(false));
        QVERIFY(_host->hangups().isEmpty());
        QVERIFY(!_host->engine().currentSession());
    }

    void candidatesBeforeTheOfferWaitForIt()
    {
        // Only the viewer's candidates get through, and they reach the host before the offer.
        _relay->dropCandidatesFrom(CallSignalRelay::Side::callee);
        _relay->hold([](const CallSignalOutbound &signal) { return signal.signalType == CallSignalType::offer; });
        _start();
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(_relay->sentBy(CallSignalRelay::Side::caller).begin(),
                                             _relay->sentBy(CallSignalRelay::Side::caller).end(),
                                             [](const CallSignalOutbound &signal) {
                                                 return signal.signalType == CallSignalType::iceCandidate;
                                             }),
                                 loopbackWaitMs);
        QTest::qWait(100);
        // The offer arrives last, and the host has to apply the candidates it kept once it has
        // taken the offer.
        _relay->releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(_bothActive(), loopbackWaitMs);
    }
};

TALVO_TEST_GUILESS_MAIN(TestRemoteDesktopLoopback)
#include "tst_remotedesktoploopback.moc"
