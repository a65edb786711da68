/*
 * Sends input through the host's method channel, or straight through an injector, and asks a
 * separate X client what arrived, so the checks rest on the server's state and not on the
 * injector's own record. One display, client and injector serve the whole class; before each test,
 * held buttons are let go and queued events dropped. The screen tests read the monitor list of the
 * same display and must leave it as they found it.
 */
#include "remote/DesktopHostChannels.h"
#include "remote/HostMethodChannel.h"
#include "remote/VirtualKeyKeysyms.h"
#include "remote/X11Display.h"
#include "remote/X11InputInjector.h"
#include "remote/X11RemoteHostHandler.h"
#include "remote/X11ScreenSource.h"
#include "support/ScopedEnv.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestXClient.h"
#include "support/TestXvfb.h"

#include <QTest>

#include <X11/X.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

// Input injection and the screens a host shares, on an Xvfb display of the test's own, read back by
// an X client: pointer position and buttons, wheel clicks and every key a viewer sends.

namespace {

// Builds the argument of injectMouseEvent. The position is a fraction of the shared screen, and in
// these tests type 1 presses, 2 releases and 3 turns the wheel. The fixed keys are inserted last,
// so they win over the same keys in extra.
QVariantMap mouseEvent(double x, double y, int eventType, const QVariantMap &extra = {})
{
    QVariantMap event = extra;
    event.insert(QStringLiteral("x"), x);
    event.insert(QStringLiteral("y"), y);
    event.insert(QStringLiteral("eventType"), eventType);
    return event;
}

} // namespace

class TestX11Input : public QObject
{
    Q_OBJECT

private:
    TestXvfb _xvfb;
    std::unique_ptr<TestXClient> _client;
    // Shared with the handler behind the channel, so releasing buttons on it directly also lifts
    // those pressed through a channel call.
    std::shared_ptr<X11InputInjector> _injector;
    std::unique_ptr<HostMethodChannel> _channel;

    // Waits for the answer; an exception from the handler comes out here, which the refusal tests
    // rely on.
    QVariant _call(const QString &method, const QVariant &argument = {})
    {
        return TestAsync::run(_channel->invoke(method, argument));
    }

    static QRect _fullScreen() { return QRect(0, 0, TestXvfb::width, TestXvfb::height); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(_xvfb.start(), qPrintable(_xvfb.output()));
        _client = std::make_unique<TestXClient>(_xvfb.displayName());
        QVERIFY(_client->isOpen());
        // The injector covers the whole display, so fractions in channel calls are fractions of
        // the full width and height.
        _injector = X11InputInjector::open(_xvfb.displayName(), _fullScreen());
        QVERIFY(_injector);
        _channel =
            std::make_unique<HostMethodChannel>(DesktopHostChannels::remoteName, X11RemoteHostHandler(_injector));
    }

    void cleanupTestCase()
    {
        // Users of the display go before the server stops: by default Xlib ends the process when a
        // connection it still uses breaks.
        _channel.reset();
        _injector.reset();
        _client.reset();
        _xvfb.stop();
    }

    void init()
    {
        // Release first, then empty the queue, because letting a button go can itself queue an
        // event that the next test would find.
        _injector->releaseAllButtons();
        _client->takeEvents();
    }

    void listsTheDisplaysScreen()
    {
        const QList<RdScreen> screens = X11ScreenSource(_xvfb.displayName()).screens();
        QCOMPARE(screens.size(), 1);
        QCOMPARE(screens.first().geometry, _fullScreen());
    }

    void listsMonitorsPrimaryFirst()
    {
        const auto x11 = X11Display::open(_xvfb.displayName());
        QVERIFY(x11);
        Display *display = x11->get();
        const Window root = DefaultRootWindow(display);
        // Two monitors side by side; the right one is primary.
        const QList<std::tuple<const char *, int, bool>> monitors{{"LEFT", 0, false}, {"RIGHT", 960, true}};
        for (const auto &[name, x, primary] : monitors) {
            XRRMonitorInfo *info = XRRAllocateMonitor(display, 0);
            // False lets the server create the atom if no such name exists yet.
            info->name = XInternAtom(display, name, False);
            info->primary = primary;
            info->x = x;
            info->y = 0;
            info->width = 960;
            info->height = 1080;
            // Size in millimetres, about 100 dpi: 960 pixels over 244 mm is 960 / 244 * 25.4, or
            // 99.9.
            info->mwidth = 244;
            info->mheight = 274;
            XRRSetMonitor(display, root, info);
            XRRFreeMonitors(info);
        }
        // Xlib buffers requests and reports their errors later. The sync makes sure both monitors
        // are set, or the error known, before the list is read.
        QVERIFY(x11->syncAndTakeError().isEmpty());
        const QList<RdScreen> screens = X11ScreenSource::screensOf(*x11);
        // Removed before the results are checked, since a failed check leaves the function at once
        // and the extra monitors would stay on the display for later tests.
        for (const auto &[name, x, primary] : monitors) {
            XRRDeleteMonitor(display, root, XInternAtom(display, name, False));
        }
        x11->syncAndTakeError();
        // At least two and not exactly two, as the display's own monitor may be listed beside
        // them.
        QVERIFY(screens.size() >= 2);
        QCOMPARE(screens.first().name, QStringLiteral("RIGHT"));
        QVERIFY(screens.first().primary);
        QCOMPARE(screens.first().geometry, QRect(960, 0, 960, 1080));
        const auto left = std::find_if(screens.begin(), screens.end(),
                                       [](const RdScreen &screen) { return screen.name == QLatin1String("LEFT"); });
        QVERIFY(left != screens.end());
        QCOMPARE(left->geometry, QRect(0, 0, 960, 1080));
    }

    void noDisplayMeansNoScreen_data()
    {
        QTest::addColumn<QString>("display");
        QTest::newRow("DISPLAY unset") << QString();
        QTest::newRow("no such display") << QStringLiteral(":65000");
    }

    void noDisplayMeansNoScreen()
    {
        QFETCH(QString, display);
        // The first row takes DISPLAY out of the environment, the second points it at a display
        // that does not exist. Neither may crash or report a screen.
        const ScopedEnv unset("DISPLAY", display.isEmpty() ? std::nullopt : std::optional(display.toLocal8Bit()));
        QVERIFY(X11ScreenSource().screens().isEmpty());
        QVERIFY(!DesktopHostChannels::x11RemoteHandler(QString()));
        QVERIFY(!X11InputInjector::open(QString(), _fullScreen()));
    }

    void placesThePointerOnTheSharedScreen_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("top left") << _fullScreen() << 0.0 << 0.0 << QPoint(0, 0);
        // A fraction of 1.0 must land on the last pixel, 1919 of a width of 1920; pixel 1920 would
        // lie outside.
        QTest::newRow("bottom right") << _fullScreen() << 1.0 << 1.0 << QPoint(1919, 1079);
        QTest::newRow("middle") << _fullScreen() << 0.5 << 0.5 << QPoint(960, 540);
        // Each axis is clamped on its own: 1.7 becomes the right edge, 1919, and -0.3 the top
        // edge, 0.
        QTest::newRow("beyond the edges, clamped") << _fullScreen() << 1.7 << -0.3 << QPoint(1919, 0);
        // The monitor's own offset is added: x is 960 + 0, and y is half of 1080, or 540.
        QTest::newRow("on a right-hand monitor") << QRect(960, 0, 960, 1080) << 0.0 << 0.5 << QPoint(960, 540);
    }

    void placesThePointerOnTheSharedScreen()
    {
        QFETCH(QRect, screen);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(QPoint, expected);
        // A separate injector for each row, because the rectangle is fixed when it is opened and
        // the shared one covers the full display.
        const auto injector = X11InputInjector::open(_xvfb.displayName(), screen);
        injector->moveTo(x, y);
        QCOMPARE(_client->pointer(), expected);
    }

    void pressesAndReleasesButtons()
    {
        // A press also moves the pointer: a quarter of 1920 by 1080 is 480, 270. The button is a
        // double here and an integer below, as both forms must be accepted.
        _call(QStringLiteral("injectMouseEvent"), mouseEvent(0.25, 0.25, 1, {{QStringLiteral("button"), 1.0}}));
        QCOMPARE(_client->pointer(), QPoint(480, 270));
        QCOMPARE(_client->buttonMask(), unsigned(Button1Mask));
        _call(QStringLiteral("injectMouseEvent"), mouseEvent(0.25, 0.25, 1, {{QStringLiteral("button"), 3}}));
        QCOMPARE(_client->buttonMask(), unsigned(Button1Mask | Button3Mask));
        // Releasing button 3 must leave button 1 down; the held buttons are tracked one by one.
        _call(QStringLiteral("injectMouseEvent"), mouseEvent(0.25, 0.25, 2, {{QStringLiteral("button"), 3}}));
        QCOMPARE(_client->buttonMask(), unsigned(Button1Mask));
        // A viewer names no button when none is still held: everything held goes up.
        _call(QStringLiteral("injectMouseEvent"), mouseEvent(0.3, 0.3, 1, {{QStringLiteral("button"), 2}}));
        QCOMPARE(_client->buttonMask(), unsigned(Button1Mask | Button2Mask));
        _call(QStringLiteral("injectMouseEvent"), mouseEvent(0.3, 0.3, 2, {{QStringLiteral("button"), 0}}));
        QCOMPARE(_client->buttonMask(), 0u);
        // Without a button, button 1.
        _call(QStringLiteral("injectMouseEvent"), mouseEvent(0.3, 0.3, 1));
        QCOMPARE(_client->buttonMask(), unsigned(Button1Mask));
        _call(QStringLiteral("injectMouseEvent"), mouseEvent(0.3, 0.3, 2));
        QCOMPARE(_client->buttonMask(), 0u);
    }

    void turnsTheWheel()
    {
        using Event = TestXClient::Event;
        // A positive delta clicks button 4, a negative one button 5, with a press and a release
        // for each step. So 1 gives one pair, -2 gives two and 0 gives none, six events in all.
        _call(QStringLiteral("injectMouseEvent"), mouseEvent(0.5, 0.5, 3, {{QStringLiteral("scrollDelta"), 1}}));
        _call(QStringLiteral("injectMouseEvent"), mouseEvent(0.5, 0.5, 3, {{QStringLiteral("scrollDelta"), -2}}));
        _call(QStringLiteral("injectMouseEvent"), mouseEvent(0.5, 0.5, 3, {{QStringLiteral("scrollDelta"), 0}}));
        QCOMPARE(_client->takeEvents(),
                 (QList<Event>{{Event::Kind::buttonPress, 4},
                               {Event::Kind::buttonRelease, 4},
                               {Event::Kind::buttonPress, 5},
                               {Event::Kind::buttonRelease, 5},
                               {Event::Kind::buttonPress, 5},
                               {Event::Kind::buttonRelease, 5}}));
    }

    void aWheelTurnsAtMostAFewStepsPerCall_data()
    {
        // A variant, because the rows hand the delta over once as an integer and once as a double.
        QTest::addColumn<QVariant>("scrollDelta");
        QTest::addColumn<int>("button");
        QTest::newRow("far up") << QVariant(1000) << 4;
        QTest::newRow("far down") << QVariant(-1000.0) << 5;
    }

    void aWheelTurnsAtMostAFewStepsPerCall()
    {
        using Event = TestXClient::Event;
        QFETCH(QVariant, scrollDelta);
        QFETCH(int, button);
        _call(QStringLiteral("injectMouseEvent"),
              mouseEvent(0.5, 0.5, 3, {{QStringLiteral("scrollDelta"), scrollDelta}}));
        QList<Event> expected;
        // Of the 1000 steps asked for, only maxWheelSteps pairs may arrive, so a single message
        // cannot keep the host clicking.
        for (int step = 0; step < X11InputInjector::maxWheelSteps; ++step) {
            expected << Event{Event::Kind::buttonPress, static_cast<unsigned long>(button)}
                     << Event{Event::Kind::buttonRelease, static_cast<unsigned long>(button)};
        }
        QCOMPARE(_client->takeEvents(), expected);
    }

    void keysAndButtonsStillDownGoUpWithTheInjector()
    {
        const unsigned long keysym = *VirtualKeyKeysyms::keysymFor(65);
        // An injector of the test's own, since it has to be destroyed here while the shared one is
        // still needed by later tests.
        auto injector = X11InputInjector::open(_xvfb.displayName(), _fullScreen());
        injector->sendKey(65, true);
        injector->pressButton(3);
        QVERIFY(_client->isKeyDown(keysym));
        QCOMPARE(_client->buttonMask(), unsigned(Button3Mask));
        injector.reset();
        // The releases travel on the injector's connection and are read on the client's, so they
        // may show a moment later; hence the retrying checks.
        QTRY_VERIFY(!_client->isKeyDown(keysym));
        QTRY_COMPARE(_client->buttonMask(), 0u);
    }

    void injectsEveryKeyAViewerSends_data()
    {
        QTest::addColumn<int>("virtualKey");
        // The rows come from the table the injector works with, so a key added there is tested
        // without a change here.
        for (const int key : VirtualKeyKeysyms::knownVirtualKeys()) {
            QTest::newRow(qPrintable(QString::number(key))) << key;
        }
    }

    void injectsEveryKeyAViewerSends()
    {
        QFETCH(int, virtualKey);
        const unsigned long keysym = *VirtualKeyKeysyms::keysymFor(virtualKey);
        // Key events count differently from mouse events: 0 is down and 1 is up, where the mouse
        // has 1 for press and 2 for release.
        const auto keyEvent = [virtualKey](int type) {
            return QVariantMap{{QStringLiteral("virtualKey"), virtualKey},
                               {QStringLiteral("eventType"), type},
                               {QStringLiteral("modifiers"), 0}};
        };
        _call(QStringLiteral("injectKeyEvent"), keyEvent(0));
        // No retry here: the key must be down by the time the call has returned.
        QVERIFY(_client->isKeyDown(keysym));
        _call(QStringLiteral("injectKeyEvent"), keyEvent(1));
        QVERIFY(!_client->isKeyDown(keysym));
    }

    void refusesWhatItCannotInject_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("argument");
        QTest::newRow("key without a code")
            << QStringLiteral("injectKeyEvent")
            << QVariant(QVariantMap{{QStringLiteral("virtualKey"), 255}, {QStringLiteral("eventType"), 0}});
        QTest::newRow("no such button") << QStringLiteral("injectMouseEvent")
                                        << QVariant(mouseEvent(0, 0, 1, {{QStringLiteral("button"), 7}}));
        // The text "0" could be converted to a number, but it must be refused rather than read as
        // one.
        QTest::newRow("position not a number") << QStringLiteral("injectMouseEvent")
                                               << QVariant(QVariantMap{{QStringLiteral("x"), QStringLiteral("0")},
                                                                       {QStringLiteral("y"), 0},
                                                                       {QStringLiteral("eventType"), 0}});
        QTest::newRow("argument not a map") << QStringLiteral("injectKeyEvent") << QVariant(65);
        QTest::newRow("unknown event type") << QStringLiteral("injectMouseEvent") << QVariant(mouseEvent(0, 0, 9));
        // 65 + 65536 is 65601, which cut to 16 bits would be 65 again, a key that exists. The
        // range has to be checked on the full value.
        QTest::newRow("key code beyond the virtual-key range")
            << QStringLiteral("injectKeyEvent")
            << QVariant(QVariantMap{{QStringLiteral("virtualKey"), 65 + 65536}, {QStringLiteral("eventType"), 0}});
        // Converting a double this large to an integer is undefined in C++, so it has to be
        // refused before any conversion.
        QTest::newRow("event type beyond any integer")
            << QStringLiteral("injectKeyEvent")
            << QVariant(QVariantMap{{QStringLiteral("virtualKey"), 65}, {QStringLiteral("eventType"), 1e300}});
    }

    void refusesWhatItCannotInject()
    {
        QFETCH(QString, method);
        QFETCH(QVariant, argument);
        QVERIFY_THROWS_EXCEPTION(HostMethodException, _call(method, argument));
    }

    void answersTheOtherMethods()
    {
        QCOMPARE(_call(QStringLiteral("configureHostCompanionInput"), QVariantMap{{QStringLiteral("enabled"), false}}),
                 QVariant());
        // The test client's window has the focus: the window manager is asked to toggle it.
        _client->takeEvents();
        QCOMPARE(_call(QStringLiteral("toggleFullscreen")), QVariant(true));
        const QList<TestXClient::Event> toggle{{TestXClient::Event::Kind::fullscreenToggle, 0}};
        QCOMPARE(_client->takeEvents(), toggle);
        // A method the handler does not know gives a different exception from a known method with
        // a bad argument, so callers can tell the two apart.
        QVERIFY_THROWS_EXCEPTION(HostChannelMissingException, _call(QStringLiteral("shutdownHost")));
    }
};

TALVO_TEST_GUILESS_MAIN(TestX11Input)
#include "tst_x11input.moc"
