#include "InstanceHost.h"
#include "RoadSteps.h"

#include "protocol/AuthRequests.h"
#include "protocol/FrameType.h"
#include "protocol/RequestType.h"
#include "server/DevServer.h"
#include "server/ServerConnection.h"
#include "support/TestIceServers.h"
#include "support/TestXClient.h"
#include "support/TestXScreenReader.h"
#include "support/TestRegistry.h"
#include "support/TestXvfb.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>

#include <X11/keysym.h>

#include <chrono>
#include <utility>

using devserver::DevServer;

namespace {

// Every wait is generous: three programs under the sanitizers on a loaded machine.
constexpr int remoteRoadStepTimeoutMs = 120000;
// What B's screen shows all over, for the viewer to show.
const QColor hostColour(200, 30, 160);
// The X keycode of the A key (evdev 30 + 8).
constexpr int keycodeA = 38;
constexpr std::chrono::milliseconds accessTokenLifetime{2000};

const HostTarget viewer{QStringLiteral("remoteDesktopViewerScreen"), QStringLiteral("model")};
const HostTarget home{QStringLiteral("homeScreen")};
// The line under the peer's name on a call banner or strip.
const HostTarget callCard{QStringLiteral("callOverlaySubtitle"), QString()};
const HostTarget conversation{QStringLiteral("dialogScreen")};

HostTarget history(const QJsonValue &conversationId)
{
    return {QStringLiteral("dialogScreen"), QStringLiteral("viewModel.history"), {{QStringLiteral("conversationId"), conversationId}}};
}

QJsonObject text(const QString &value) { return {{QStringLiteral("bubble.text"), value}}; }

// How many of the rows show this text.
int rowsShowing(InstanceHost &host, const QJsonValue &conversationId, const QString &value)
{
    const HostAnswer shown = host.rows(history(conversationId), {QStringLiteral("bubble.text")});
    int count = 0;
    for (const QJsonValue &row : shown.value.toArray()) {
        count += row.toObject().value(QStringLiteral("bubble.text")).toString() == value ? 1 : 0;
    }
    return count;
}

// Close to the colour, as a video's compression leaves it.
bool near(QRgb shown, const QColor &colour)
{
    return qAbs(qRed(shown) - colour.red()) < 40 && qAbs(qGreen(shown) - colour.green()) < 40 &&
           qAbs(qBlue(shown) - colour.blue()) < 40;
}

QJsonObject command(const QString &name, QJsonObject fields)
{
    fields.insert(QStringLiteral("cmd"), name);
    return fields;
}

} // namespace

// A asks B for its desktop from a viewer window of its own, a second process on A's profile, with
// each account on its own X display: B allows, A sees B's screen and its click, wheel and key reach
// B's X client, and closing the viewer window hangs up on both sides while A stays signed in.
// Meanwhile the main window alone delivers A's messages and keeps A's sessions: a message waiting
// in A's outbox goes out once, from the main window; B's message during the session is stored
// once; and A and B still read each other afterwards.
class TestRemoteDesktopRoad : public QObject
{
    Q_OBJECT

    DevServer _server;
    TestXvfb _viewerDisplay;
    TestXvfb _hostDisplay;
    std::unique_ptr<InstanceHost> _a;
    std::unique_ptr<InstanceHost> _b;
    std::unique_ptr<InstanceHost> _window;
    QList<QPointer<devserver::ServerConnection>> _connections;

    // How many token refreshes the connections asked for.
    static int refreshesOn(const QList<devserver::ServerConnection *> &connections)
    {
        int refreshes = 0;
        for (const auto *connection : connections) {
            refreshes += connection->frameCount(AuthRequests::refreshFrame);
        }
        return refreshes;
    }

    // How many frames of the type the connections sent.
    static int framesOn(const QList<devserver::ServerConnection *> &connections, quint8 type)
    {
        int frames = 0;
        for (const auto *connection : connections) {
            frames += connection->frameCount(type);
        }
        return frames;
    }

    // The account's connections to the server that are open now.
    QList<devserver::ServerConnection *> openConnectionsOf(const QString &uin) const
    {
        QList<devserver::ServerConnection *> open;
        for (const auto &connection : _connections) {
            if (connection && connection->isOpen() && connection->identity() && connection->identity()->uin == uin.toLongLong()) {
                open.append(connection);
            }
        }
        return open;
    }

private Q_SLOTS:
    void init()
    {
        // Access tokens outlive no step: every sign-in, the viewer window's among them, refreshes the
        // login the two processes of A's profile share.
        _server.store().accounts().setAccessTokenLifetime(accessTokenLifetime);
        connect(&_server, &DevServer::connectionOpened, this, [this](devserver::ServerConnection *connection) { _connections.append(connection); });
        QVERIFY2(_server.listen(), qPrintable(_server.errorString()));
        _server.setIceServers(TestIceServers::loopbackOnly());
        QVERIFY2(_viewerDisplay.start(), qPrintable(_viewerDisplay.output()));
        QVERIFY2(_hostDisplay.start(), qPrintable(_hostDisplay.output()));
        _a = std::make_unique<InstanceHost>(QStringLiteral("A"));
        _b = std::make_unique<InstanceHost>(QStringLiteral("B"));
        _b->putEnvironment(QStringLiteral("DISPLAY"), _hostDisplay.displayName());
        QVERIFY2(_a->start(_server.endpoint().host, _server.port()), qPrintable(_a->error()));
        QVERIFY2(_b->start(_server.endpoint().host, _server.port(), remoteRoadStepTimeoutMs, true), qPrintable(_b->error()));
    }

    void cleanup()
    {
        if (QTest::currentTestFailed() && _window) {
            const HostAnswer shown = _window->get({QStringLiteral("remoteDesktopWindowShell"), QStringLiteral("model")}, QStringLiteral("errorText"));
            qWarning().noquote() << "viewer window:" << shown.value.toString() << shown.error << '\n' << _window->output();
        }
        _window.reset();
        _a.reset();
        _b.reset();
        _connections.clear();
        _hostDisplay.stop();
        _viewerDisplay.stop();
    }

    void remoteDesktopRoad()
    {
        QElapsedTimer road;
        road.start();
        InstanceHost &a = *_a;
        InstanceHost &b = *_b;
        const auto [uinA, uinB] = RoadSteps::onboardBoth(a, b, remoteRoadStepTimeoutMs);
        QVERIFY(!uinA.isEmpty());

        // B's screen: one colour all over, under a client that sees the input reaching it.
        TestXClient bScreen(_hostDisplay.displayName());
        QVERIFY(bScreen.isOpen());
        bScreen.fillRectangle(QRect(0, 0, TestXvfb::width, TestXvfb::height), hostColour);

        // A's chat with B, from B's row in Contacts.
        const HostTarget contacts{QStringLiteral("contactsScreen")};
        QVERIFY(RoadSteps::addContact(a, uinB, remoteRoadStepTimeoutMs));
        HOST_OK(opened, a.invoke(contacts, QStringLiteral("openChat"), {uinB}));
        HOST_OK(pmAnswer, a.waitForOther({QStringLiteral("dialogScreen")}, QStringLiteral("conversationId"), 0, remoteRoadStepTimeoutMs));
        const QJsonValue pm = pmAnswer.value;

        // A and B write to each other: the private conversation's sessions are open both ways.
        QVERIFY(RoadSteps::send(a, pm, QStringLiteral("Hello B")));
        HOST_OK(bListed, b.waitForRow({QStringLiteral("chatListScreen"), QStringLiteral("viewModel.conversations")},
                                      {{QStringLiteral("conversationId"), pm}}, {QStringLiteral("title")}, false, remoteRoadStepTimeoutMs));
        const QString titleOnB = bListed.value.toObject().value(QStringLiteral("row")).toObject().value(QStringLiteral("title")).toString();
        HOST_OK(bOpened, b.invoke({QStringLiteral("chatListScreen")}, QStringLiteral("openConversation"), {pm, titleOnB}));
        HOST_OK(bGotHello, b.waitForRow(history(pm), text(QStringLiteral("Hello B")), {}, false, remoteRoadStepTimeoutMs));
        QVERIFY(RoadSteps::send(b, pm, QStringLiteral("Hello A")));
        HOST_OK(aGotHello, a.waitForRow(history(pm), text(QStringLiteral("Hello A")), {}, false, remoteRoadStepTimeoutMs));

        // A message the server refuses waits in A's outbox: the main window tries it again only
        // when asked.
        const QList<devserver::ServerConnection *> aMainWindow = openConnectionsOf(uinA);
        QCOMPARE(aMainWindow.size(), 1);
        const int sendsBefore = framesOn(aMainWindow, RequestType::sendMessage);
        _server.scriptError(RequestType::sendMessage, FrameType::error, 10, QStringLiteral("Other."));
        QVERIFY(RoadSteps::send(a, pm, QStringLiteral("Kept for later")));
        QTRY_COMPARE_WITH_TIMEOUT(framesOn(aMainWindow, RequestType::sendMessage), sendsBefore + 1, remoteRoadStepTimeoutMs / 2);
        _server.clearScripts();
        HOST_OK(kept, a.waitForRow(history(pm), {{QStringLiteral("bubble.text"), QStringLiteral("Kept for later")}, {QStringLiteral("bubble.isFailed"), true}},
                                   {QStringLiteral("rowKey")}, false, remoteRoadStepTimeoutMs));
        // The id from the row's key, as text: an outbox row's id is beyond what a JSON number holds.
        const QString keptId = kept.value.toObject().value(QStringLiteral("row")).toObject().value(QStringLiteral("rowKey")).toString().mid(QStringLiteral("msg-").size());

        // A's viewer window: a process of its own on A's profile, on A's display.
        _window = std::make_unique<InstanceHost>(QStringLiteral("A-viewer"));
        InstanceHost &window = *_window;
        const QJsonObject arguments{{QStringLiteral("type"), QStringLiteral("remote_desktop_viewer")},
                                    {QStringLiteral("conversationId"), pm},
                                    {QStringLiteral("peerName"), QStringLiteral("B")},
                                    {QStringLiteral("profileRoot"), a.profileRoot()},
                                    {QStringLiteral("profileName"), QJsonValue::Null}};
        window.putEnvironment(QStringLiteral("TALVO_WINDOW_ARGUMENTS"), QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)));
        // The same user's folders: the data protection key of A's profile is there.
        for (const auto &[variable, folder] : {std::pair{"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"}}) {
            window.putEnvironment(QString::fromLatin1(variable), a.userFolder(QString::fromLatin1(folder)));
        }
        window.putEnvironment(QStringLiteral("DISPLAY"), _viewerDisplay.displayName());
        QVERIFY2(window.start(_server.endpoint().host, _server.port(), remoteRoadStepTimeoutMs, true), qPrintable(window.error()));

        // B is asked, allows, and shows the banner while watched.
        HOST_OK(ringing, b.waitForOther(home, QStringLiteral("currentCall"), QJsonValue::Null, remoteRoadStepTimeoutMs));
        HOST_OK(accepting, b.invoke(home, QStringLiteral("acceptActiveCall")));
        const HostTarget prompt{QStringLiteral("remoteDesktopPermissionDialog"), QString()};
        HOST_OK(asked, b.waitFor(prompt, QStringLiteral("visible"), true, remoteRoadStepTimeoutMs));
        HOST_OK(allowed, b.invoke(prompt, QStringLiteral("choose"), {1}));
        HOST_OK(banner, b.waitFor(home, QStringLiteral("hostBannerVisible"), true, remoteRoadStepTimeoutMs));

        // The viewer shows B's screen.
        HOST_OK(session, window.waitFor(viewer, QStringLiteral("page"), QStringLiteral("Session"), remoteRoadStepTimeoutMs));
        HOST_OK(screenShown, window.waitFor(viewer, QStringLiteral("overlay"), QStringLiteral("None"), remoteRoadStepTimeoutMs));
        // The call cards say so: B's, whose own session runs, and the strip of A's main window, whose
        // session runs in the viewer window.
        const QString live = QStringLiteral("Remote desktop session active");
        HOST_OK(hostCard, b.waitFor(callCard, QStringLiteral("text"), live, remoteRoadStepTimeoutMs));
        HOST_OK(aStrip, a.waitFor(callCard, QStringLiteral("text"), live, remoteRoadStepTimeoutMs));
        // The viewer window signed in on a connection of its own, refreshing A's expired login.
        QCOMPARE(openConnectionsOf(uinA).size(), 2);
        QCOMPARE(refreshesOn(openConnectionsOf(uinA)), 1);
        QList<devserver::ServerConnection *> viewerWindow = openConnectionsOf(uinA);
        viewerWindow.removeAll(aMainWindow.first());
        QCOMPARE(viewerWindow.size(), 1);

        // B writes during the session: A's main window stores it, once.
        QVERIFY(RoadSteps::send(b, pm, QStringLiteral("While you watch")));
        HOST_OK(aGotWatch, a.waitForRow(history(pm), {{QStringLiteral("bubble.text"), QStringLiteral("While you watch")}, {QStringLiteral("outgoing"), false}},
                                        {}, false, remoteRoadStepTimeoutMs));
        QCOMPARE(rowsShowing(a, pm, QStringLiteral("While you watch")), 1);
        // The picture is B's screen, looked at halfway between the middle and the left edge: B's
        // pointer, moved to the middle, is drawn into the picture (a reader of B's X screen does not
        // see it).
        const QJsonObject area{{QStringLiteral("target"), QStringLiteral("viewerInputArea")}};
        QJsonObject move = area;
        move.insert(QStringLiteral("action"), QStringLiteral("move"));
        HOST_OK(centre, window.send(command(QStringLiteral("mouse"), move)));
        HOST_OK(areaWidth, window.get({QStringLiteral("viewerInputArea"), QString()}, QStringLiteral("width")));
        const QPoint onScreen = QPoint(centre.value[QStringLiteral("x")].toInt(), centre.value[QStringLiteral("y")].toInt()) -
                                QPoint(int(areaWidth.value.toDouble() / 4), 0);
        TestXScreenReader aScreen(_viewerDisplay.displayName());
        QVERIFY(aScreen.isOpen());
        QTRY_VERIFY2_WITH_TIMEOUT(near(aScreen.pixelAt(onScreen), hostColour),
                                  qPrintable(QStringLiteral("%1,%2 shows %3").arg(onScreen.x()).arg(onScreen.y()).arg(aScreen.pixelAt(onScreen), 8, 16)),
                                  remoteRoadStepTimeoutMs / 2);

        // A click in the middle of the picture presses and releases B's left button mid-screen.
        bScreen.takeEvents();
        HOST_OK(clicked, window.send(command(QStringLiteral("mouse"), area)));
        using Event = TestXClient::Event;
        const QList<Event> click{{Event::Kind::buttonPress, 1}, {Event::Kind::buttonRelease, 1}};
        QList<Event> seen;
        QTRY_VERIFY_WITH_TIMEOUT((seen += bScreen.takeEvents(), seen.size() >= 2), remoteRoadStepTimeoutMs);
        QCOMPARE(seen, click);
        QCOMPARE(bScreen.buttonMask(), 0u);
        QVERIFY2((bScreen.pointer() - QPoint(TestXvfb::width / 2, TestXvfb::height / 2)).manhattanLength() < 40,
                 qPrintable(QStringLiteral("pointer at %1,%2").arg(bScreen.pointer().x()).arg(bScreen.pointer().y())));

        // One wheel notch each way: B's wheel buttons, up (4) and then down (5).
        for (const auto &[notch, button] : {std::pair{1, 4ul}, {-1, 5ul}}) {
            QJsonObject turned = area;
            turned.insert(QStringLiteral("dy"), notch);
            HOST_OK(wheeled, window.send(command(QStringLiteral("wheel"), turned)));
            const QList<Event> turn{{Event::Kind::buttonPress, button}, {Event::Kind::buttonRelease, button}};
            seen.clear();
            QTRY_VERIFY_WITH_TIMEOUT((seen += bScreen.takeEvents(), seen.size() >= 2), remoteRoadStepTimeoutMs);
            QCOMPARE(seen, turn);
        }
        QCOMPARE(bScreen.buttonMask(), 0u);

        // The A key typed in the viewer goes down and up on B.
        QJsonObject typed = area;
        typed.insert(QStringLiteral("keycode"), keycodeA);
        typed.insert(QStringLiteral("key"), int(Qt::Key_A));
        typed.insert(QStringLiteral("text"), QStringLiteral("a"));
        HOST_OK(keyed, window.send(command(QStringLiteral("key"), typed)));
        const QList<Event> key{{Event::Kind::keyPress, XK_a}, {Event::Kind::keyRelease, XK_a}};
        seen.clear();
        QTRY_VERIFY_WITH_TIMEOUT((seen += bScreen.takeEvents(), seen.size() >= 2), remoteRoadStepTimeoutMs);
        QCOMPARE(seen, key);
        QVERIFY(!bScreen.isKeyDown(XK_a));

        // The viewer window delivered nothing of A's and acknowledged no arrival: both are the main
        // window's.
        QCOMPARE(framesOn(viewerWindow, RequestType::sendMessage), 0);
        QCOMPARE(framesOn(viewerWindow, RequestType::messageAck), 0);
        QCOMPARE(rowsShowing(b, pm, QStringLiteral("Kept for later")), 0);

        // Closing the viewer window hangs up: the window's process ends with 0 and B's banner goes.
        HOST_OK(closing, window.send(command(QStringLiteral("close"), {})));
        QCOMPARE(window.waitForExit(remoteRoadStepTimeoutMs), 0);
        HOST_OK(hungUp, b.waitFor(home, QStringLiteral("hostBannerVisible"), false, remoteRoadStepTimeoutMs));
        HOST_OK(noCall, b.waitFor(home, QStringLiteral("currentCall"), QJsonValue::Null, remoteRoadStepTimeoutMs));
        // A's main window hears the end too: its conversation's call strip goes.
        HOST_OK(noStrip, a.waitFor(conversation, QStringLiteral("callShown"), false, remoteRoadStepTimeoutMs));

        // A's main window loses its connection and signs in again from the login the viewer window
        // refreshed, its own spent meanwhile: it stays signed in and still talks to B.
        const QList<devserver::ServerConnection *> aMain = openConnectionsOf(uinA);
        QCOMPARE(aMain.size(), 1);
        aMain.first()->drop();
        // Half a step: a QTRY that times out waits as long again, and the function has five minutes.
        QTRY_VERIFY_WITH_TIMEOUT(openConnectionsOf(uinA).size() == 1, remoteRoadStepTimeoutMs / 2);
        QCOMPARE(refreshesOn(openConnectionsOf(uinA)), 1);
        // The waiting message goes out when A asks, once.
        const HostTarget pending{QStringLiteral("pendingOutboxDialog"), QStringLiteral("model")};
        HOST_OK(pendingShown, a.invoke(pending, QStringLiteral("open"), {keptId}));
        QCOMPARE(pendingShown.value.toBool(), true);
        HOST_OK(retried, a.invoke(pending, QStringLiteral("retry")));
        HOST_OK(bGotKept, b.waitForRow(history(pm), text(QStringLiteral("Kept for later")), {}, false, remoteRoadStepTimeoutMs));
        HOST_OK(keptSent, a.waitForRow(history(pm), {{QStringLiteral("bubble.text"), QStringLiteral("Kept for later")}, {QStringLiteral("bubble.isPending"), false},
                                                     {QStringLiteral("bubble.isFailed"), false}},
                                       {}, false, remoteRoadStepTimeoutMs));
        QCOMPARE(rowsShowing(b, pm, QStringLiteral("Kept for later")), 1);

        // The sessions work both ways: each reads the other's next message.
        QVERIFY(RoadSteps::send(a, pm, QStringLiteral("Thanks B")));
        HOST_OK(aSent, a.waitForRow(history(pm), {{QStringLiteral("bubble.text"), QStringLiteral("Thanks B")}, {QStringLiteral("bubble.isPending"), false}},
                                    {}, false, remoteRoadStepTimeoutMs));
        HOST_OK(bGotThanks, b.waitForRow(history(pm), text(QStringLiteral("Thanks B")), {}, false, remoteRoadStepTimeoutMs));
        QVERIFY(RoadSteps::send(b, pm, QStringLiteral("Any time")));
        HOST_OK(aGotAnyTime, a.waitForRow(history(pm), {{QStringLiteral("bubble.text"), QStringLiteral("Any time")}, {QStringLiteral("outgoing"), false}},
                                          {}, false, remoteRoadStepTimeoutMs));
        // No session ended anywhere: both main windows are still signed in.
        const HostTarget shell{QStringLiteral("appShell")};
        HOST_OK(aHome, a.get(shell, QStringLiteral("view")));
        QCOMPARE(aHome.value.toString(), QStringLiteral("Home"));
        HOST_OK(bHome, b.get(shell, QStringLiteral("view")));
        QCOMPARE(bHome.value.toString(), QStringLiteral("Home"));
        qInfo("remote desktop road: %lld ms", road.elapsed());

        QCOMPARE(a.quit(), 0);
        QCOMPARE(b.quit(), 0);
    }
};

TALVO_TEST_MAIN(TestRemoteDesktopRoad)
#include "tst_remote_desktop_road.moc"
