/*
 * Drives the viewer's QML screen against two remote desktop engines joined by a signal relay, with
 * the host capturing an Xvfb display. The engines, relay and clipboards are built once, while
 * _show rebuilds the QML engine and window and ties the new screen's model to the long-lived
 * viewer engine. The functions depend on their order: the session goes from none to pending,
 * active and ended, and some functions reuse the window an earlier one left open. Clicks are sent
 * as mouse events, and their effects are read from the model, the host's clipboard, the capture's
 * bitrate or the recording channel. The clipboard sender test at the end needs no session.
 */
#include "calls/rtc/LocalMediaStream.h"
#include "calls/rtc/VideoRenderer.h"
#include "remote/DesktopClipboardService.h"
#include "remote/DesktopHostChannels.h"
#include "remote/RemoteDesktopService.h"
#include "remote/X11ScreenSource.h"
#include "support/CallSignalRelay.h"
#include "support/FakeClock.h"
#include "support/InMemoryClipboard.h"
#include "support/QmlTestSupport.h"
#include "support/RecordingHostChannel.h"
#include "support/RecordingScreenSource.h"
#include "support/RemoteDesktopTestPeer.h"
#include "support/TestAsync.h"
#include "support/TestIceServers.h"
#include "support/TestRegistry.h"
#include "support/TestXvfb.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/l10n/LocaleNotifier.h"
#include "ui/remote/RdClipboardSender.h"
#include "ui/remote/RemoteDesktopViewerScreenViewModel.h"
#include "ui/remote/RemoteViews.h"
#include "ui/shell/ViewRegistry.h"
#include "ui/theme/ThemeNotifier.h"

#include <QFile>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

// The viewer screen over a real viewer engine whose host is a second engine in this process,
// sharing a display of the test's own. One session serves the functions in order: pending,
// active, the toolbar's actions, and the end.

namespace {

// For steps that wait on the engines or their media; plain interface steps keep Qt Test's default
// timeout.
constexpr int waitMs = 60000;
const QString callId = QStringLiteral("rd-viewer-screen");

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A window with a page stack whose first page is a plain one; the viewer is its root or pushed.
std::unique_ptr<QQuickWindow> makeViewerWindow(QQmlEngine &engine, bool pushed)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    const QByteArray viewer = "RemoteDesktopViewerScreen { }";
    // With pushed false, the viewer is the initialItem and the handler reads if (false)
    // push(viewer), so the depth stays 1. With true, a grey page comes first and the viewer is
    // pushed on top, giving depth 2.
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\nimport Talvo\n"
                      "import Talvo.Remote\n"
                      "ApplicationWindow { width: 800; height: 500; visible: true\n"
                      "title: AppLocalizations.appTitle\n"
                      "Material.theme: AppTheme.dark ? Material.Dark : Material.Light\n"
                      "Component { id: viewer; " + viewer + " }\n"
                      "StackView { objectName: \"stack\"; anchors.fill: parent\n"
                      "  initialItem: " + (pushed ? QByteArray("Rectangle { color: \"gray\" }") : viewer) + "\n"
                      "  Component.onCompleted: if (" + (pushed ? "true" : "false") + ") push(viewer) }\n}",
                      QUrl(QStringLiteral("qrc:/test/Viewer.qml")));
    auto *object = component.create();
    if (!object) {
        // Without a window no later check means anything, so a QML error ends the whole run and
        // prints its text.
        qFatal("%s", qPrintable(component.errorString()));
    }
    // The caller owns the window and must destroy it before the engine passed in, which its items
    // still use.
    return std::unique_ptr<QQuickWindow>(qobject_cast<QQuickWindow *>(object));
}

} // namespace

class TestViewerScreen : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScopedFakeClock> _fakeClock;
    TestXvfb _xvfb;
    std::shared_ptr<RecordingScreenSource> _screens;
    std::unique_ptr<CallSignalRelay> _relay;
    std::unique_ptr<RemoteDesktopTestPeer> _viewer;
    std::unique_ptr<RemoteDesktopTestPeer> _host;
    // Stands where the viewer's host code would be: it records calls, and a test can make it fail
    // or go missing.
    RecordingHostChannel _viewerRemote{DesktopHostChannels::remoteName};
    // The viewer's own clipboard, apart from the host's, which is read through _host->clipboard().
    std::shared_ptr<InMemoryClipboard> _local = std::make_shared<InMemoryClipboard>();
    std::unique_ptr<DesktopClipboardService> _localDesktop;
    // Declared before the window so that it outlives it, as members are destroyed in reverse
    // order.
    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<QQuickWindow> _window;
    // Holds the QML file that _fileManager points to, so it has to live as long as a test may open
    // the dialog.
    QTemporaryDir _files;
    QUrl _fileManager;

    // A stand-in for the registered file manager dialog.
    void _registerFileManager(bool registered)
    {
        // The registry is shared by the whole process. Passing false registers an empty URL, which
        // is how a test leaves no dialog behind for the next one.
        ViewRegistry::instance().registerView(QStringLiteral("RemoteDesktopFileManagerDialog"),
                                              registered ? _fileManager : QUrl());
    }

    QQuickItem *_item(const char *name) const { return QmlTestSupport::findItem(_window.get(), QString::fromLatin1(name)); }

    RemoteDesktopViewerScreenViewModel *_model() const
    {
        QQuickItem *screen = _item("remoteDesktopViewerScreen");
        // Gives null while the screen isn't there yet or its model has another type, so _show can
        // poll it.
        return screen ? qvariant_cast<RemoteDesktopViewerScreenViewModel *>(screen->property("model")) : nullptr;
    }

    QString _overlayText() const
    {
        QQuickItem *overlay = _item("viewerOverlay");
        // A missing overlay and a hidden one both give an empty string, so matching a text also
        // proves that the overlay is visible.
        return overlay && overlay->isVisible() ? _item("viewerOverlayText")->property("text").toString() : QString();
    }

    void _show(bool pushed)
    {
        // The old window goes first, because the next line destroys the engine its items came
        // from.
        _window.reset();
        _engine = std::make_unique<QQmlEngine>();
        _window = makeViewerWindow(*_engine, pushed);
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        QTRY_VERIFY(_model());
        _model()->setDesktop(_viewerRemote.channel(), _localDesktop.get(), _local);
        // The viewer engine outlives each window, so a new screen takes up whatever session the
        // engine has at that moment.
        _model()->setService(&_viewer->engine());
    }

    void _click(const char *name)
    {
        // The item must exist already; only its visibility is waited for, which covers menu
        // entries such as viewerQuality3 while their menu opens. The centre is mapped to the scene
        // because mouseClick takes window coordinates.
        QQuickItem *item = _item(name);
        QVERIFY2(item, name);
        QTRY_VERIFY(item->isVisible());
        QTest::mouseClick(_window.get(), Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    // The host applied everything the viewer sent before: a clipboard text sent after it arrived.
    void _syncToHost()
    {
        // Each call needs a fresh marker, sync-1 and then sync-2. A repeated text would match what
        // the last call left on the host's clipboard, and the wait would end before the new
        // message arrived.
        static int count = 0;
        const QString marker = QStringLiteral("sync-%1").arg(++count);
        _viewer->engine().sendControlMessage(
            {{QStringLiteral("t"), QStringLiteral("clipboard")}, {QStringLiteral("text"), marker}});
        QTRY_COMPARE_WITH_TIMEOUT(_host->clipboard().text(), marker, waitMs);
    }

    void _chooseQuality(int index)
    {
        _click("viewerQuality");
        // For index 3 this clicks viewerQuality3. The temporary byte array lives until the whole
        // call has returned, so the pointer stays valid.
        _click(QStringLiteral("viewerQuality%1").arg(index).toLatin1().constData());
        // This only shows that the viewer's side has changed. The host's bitrate can be read after
        // the sync below, when the quality message has been applied.
        QTRY_COMPARE(_model()->quality(), index);
        _syncToHost();
    }

    void _sendClipboard()
    {
        _click("viewerClipboard");
        _click("viewerSendClipboard");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Has to come before any QML that loads Qt Quick Controls, since the style can't be
        // changed after that.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        AppLocalizations::instance();
        registerRemoteViews();
        _fakeClock = std::make_unique<ScopedFakeClock>();
        QVERIFY2(_xvfb.start(), qPrintable(_xvfb.output()));
        // The wrapper passes on a real X11 source and lets the tests reach the last capture, whose
        // bitrate shows what the host applied.
        _screens = std::make_shared<RecordingScreenSource>(std::make_shared<X11ScreenSource>(_xvfb.displayName()));
        _relay = std::make_unique<CallSignalRelay>();
        _viewer = std::make_unique<RemoteDesktopTestPeer>(_relay->sendSignalFrom(CallSignalRelay::Side::caller),
                                                          RemoteDesktopTestPeer::Setup{});
        _host = std::make_unique<RemoteDesktopTestPeer>(_relay->sendSignalFrom(CallSignalRelay::Side::callee),
                                                        RemoteDesktopTestPeer::Setup{_screens, nullptr, nullptr});
        // Each peer is built with its sending side only. The receiving ends are joined here
        // because both peers must exist first.
        _relay->join(_viewer->deliver(), _host->deliver());
        _localDesktop = std::make_unique<DesktopClipboardService>(_local->channel());
        QFile dialog(_files.filePath(QStringLiteral("FileManager.qml")));
        QVERIFY(dialog.open(QIODevice::WriteOnly));
        // The engine property is there to receive the viewer's engine, which the file manager test
        // reads back.
        dialog.write("import QtQuick\nimport QtQuick.Controls\n"
                     "Popup { objectName: \"testFileManager\"; property var engine; width: 200; height: 120 }\n");
        dialog.close();
        _fileManager = QUrl::fromLocalFile(dialog.fileName());
    }

    void init() { QmlTestSupport::failOnQmlWarning(); }

    void cleanupTestCase()
    {
        // Taken down in order of use: the window before its QML engine, and both before the viewer
        // engine whose address the model was given. The relay follows the peers that send through
        // it, and the display follows the host that captures it.
        _window.reset();
        _engine.reset();
        _viewer.reset();
        _host.reset();
        _relay.reset();
        _xvfb.stop();
        _fakeClock.reset();
        // Both notifiers are shared by the whole process, so the language and theme the tests
        // chose are put back.
        LocaleNotifier::instance().setValue(std::nullopt);
        ThemeNotifier::instance().setValue(ThemeMode::dark);
    }

    // Must run before the pending test, which starts a session that stays for the functions after
    // it.
    void withoutASessionTheScreenWaits()
    {
        _show(false);
        QCOMPARE(_model()->page(), RemoteDesktopViewerScreenViewModel::Page::Waiting);
        QVERIFY(_item("viewerSpinner")->isVisible());
        QVERIFY(!_item("viewerToolbar")->isVisible());
    }

    void aPendingSessionShowsTheRequestAndNoFileManager_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<ThemeMode>("theme");
        QTest::addColumn<QString>("text");
        QTest::newRow("en") << "en" << ThemeMode::light << "Remote desktop request sent";
        QTest::newRow("ru") << "ru" << ThemeMode::dark << "Запрос на удалённый доступ отправлен";
    }
    void aPendingSessionShowsTheRequestAndNoFileManager()
    {
        QFETCH(QString, language);
        QFETCH(ThemeMode, theme);
        QFETCH(QString, text);
        // Set before _show, so the window is built in this language and theme.
        LocaleNotifier::instance().setValue(language);
        ThemeNotifier::instance().setValue(theme);
        // The rows share one session: "en" begins the request, and "ru" finds it still pending.
        // When this guard is false, the row only builds a new window.
        if (!_viewer->engine().currentSession()) {
            TestAsync::run(_viewer->engine().beginOutgoingRequest(callId, QStringLiteral("Host Account"), 1002));
        }
        _show(false);
        QCOMPARE(_model()->page(), RemoteDesktopViewerScreenViewModel::Page::Session);
        QCOMPARE(_overlayText(), text);
        QVERIFY(!_item("viewerFileManager")->isEnabled());
        QCOMPARE(_item("viewerPeerName")->property("text").toString(), QStringLiteral("Host Account"));
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("viewer-pending-") + language);
        LocaleNotifier::instance().setValue(std::nullopt);
    }

    void anActiveSessionWithoutVideoWaitsForTheHostsScreen()
    {
        // Works on a copy, so the engine's own session stays pending for the next function.
        RdSessionSnapshot snapshot = *_viewer->engine().currentSession();
        snapshot.state = RdSessionState::active;
        QCOMPARE(RemoteDesktopViewerScreenViewModel::overlayFor(snapshot),
                 RemoteDesktopViewerScreenViewModel::Overlay::WaitingForScreen);
        // A renderer alone doesn't lift the overlay, as this one has not been given a frame.
        snapshot.renderer = std::make_shared<VideoRenderer>();
        QCOMPARE(RemoteDesktopViewerScreenViewModel::overlayFor(snapshot),
                 RemoteDesktopViewerScreenViewModel::Overlay::WaitingForScreen);
    }

    void theOverlayGoesOnceTheHostsVideoArrives()
    {
        _show(false);
        // Both sides use the call id of the pending request, so that request becomes the active
        // session. The host accepts before the viewer starts.
        TestAsync::run(_host->engine().acceptAsHost(callId, TestIceServers::loopbackOnly(), QStringLiteral("Viewer"), 1001));
        TestAsync::run(_viewer->engine().startAsViewer(callId, TestIceServers::loopbackOnly(), QStringLiteral("Host Account"), 1002));
        QTRY_COMPARE_WITH_TIMEOUT(_viewer->state(), std::optional(RdSessionState::active), waitMs);
        // Waited for after the active state, because a session can be active before the host's
        // picture has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(_model()->overlay(), RemoteDesktopViewerScreenViewModel::Overlay::None, waitMs);
        QVERIFY(_item("viewerFileManager")->isEnabled());
        QVERIFY(_item("viewerInputArea")->hasActiveFocus());
    }

    void qualityPresetsCapTheHostsVideo()
    {
        _show(false);
        QCOMPARE(_model()->quality(), 0);
        // Needs the active session of the function before, since the capture comes from the host
        // sharing its screen.
        const auto capture = _screens->lastCapture();
        QVERIFY(capture);
        // Auto has no fixed number to compare with, so the bitrate found at the start is kept and
        // must return once preset 0 is chosen.
        const int unlimited = capture->videoBitrate();
        _chooseQuality(3);
        QCOMPARE(capture->videoBitrate(), 800'000);
        _click("viewerQuality");
        // A Menu is a popup and not an item, so it is looked up among the button's child objects
        // instead of through _item.
        QObject *menu = _item("viewerQuality")->findChild<QObject *>(QStringLiteral("viewerQualityMenu"));
        QVERIFY(menu);
        // opened turns true only when the opening transition is over, so the screenshot shows the
        // finished menu.
        QTRY_VERIFY(menu->property("opened").toBool());
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("viewer-active-quality-menu"));
        // The menu is already open, so the entry is clicked directly; _chooseQuality would click
        // the button again first.
        _click("viewerQuality0");
        QTRY_COMPARE(_model()->quality(), 0);
        _syncToHost();
        QCOMPARE(capture->videoBitrate(), unlimited);
    }

    void aNewScreenStartsAtAutoAndSendsNothing()
    {
        const int before = _screens->lastCapture()->videoBitrate();
        _chooseQuality(2);
        QCOMPARE(_screens->lastCapture()->videoBitrate(), 2'000'000);
        _show(false);
        QCOMPARE(_model()->quality(), 0);
        // Had the new screen sent a quality message, the host would have applied it by the time
        // the marker arrives. The unchanged 2,000,000 shows that it sent none.
        _syncToHost();
        QCOMPARE(_screens->lastCapture()->videoBitrate(), 2'000'000);
        // The new screen already reads 0, so the wait on the model passes at once. The bitrate
        // still comes back, which means choosing the current preset has to send its message too.
        _chooseQuality(0);
        QCOMPARE(_screens->lastCapture()->videoBitrate(), before);
    }

    void clipboardTextReachesTheHostCut()
    {
        _local->setText(QString(70'000, QLatin1Char('x')));
        _sendClipboard();
        // The host's clipboard last held a short sync marker, so a length of 65,536 can only come
        // from this text.
        QTRY_COMPARE_WITH_TIMEOUT(_host->clipboard().text().size(), 65'536, waitMs);
    }

    void fullscreenAsksTheHostCode()
    {
        _click("viewerFullscreen");
        // The count covers the whole run, so it also shows that no earlier function called the
        // channel.
        QTRY_COMPARE(_viewerRemote.calls().size(), 1);
        QCOMPARE(_viewerRemote.calls().first().method, QStringLiteral("toggleFullscreen"));
        // F11 on the video area does the same; a failing host code changes nothing.
        _viewerRemote.failWith(QStringLiteral("no window"));
        // The clipboard menu has closed by now, handing the keys back to the video area.
        QTRY_VERIFY(_item("viewerInputArea")->hasActiveFocus());
        QTest::keyClick(_window.get(), Qt::Key_F11);
        QTRY_COMPARE(_viewerRemote.calls().size(), 2);
        _viewerRemote.goMissing();
        // Nothing is compared after this click; it is there to run the button with the host code
        // missing.
        _click("viewerFullscreen");
    }

    void fileManagerOpensTheRegisteredDialogWithTheEngine()
    {
        _click("viewerFileManager");
        // With nothing registered, the click must leave the slot inactive.
        QVERIFY(!_item("fileManagerSlot")->property("active").toBool());
        _registerFileManager(true);
        _click("viewerFileManager");
        QObject *dialog = qvariant_cast<QObject *>(_item("fileManagerSlot")->property("item"));
        QVERIFY(dialog);
        QCOMPARE(qvariant_cast<QObject *>(dialog->property("engine")), static_cast<QObject *>(&_viewer->engine()));
        QTRY_VERIFY(dialog->property("opened").toBool());
        // Closed, it goes.
        QMetaObject::invokeMethod(dialog, "close");
        // Polled, because the popup may still be closing when the call returns.
        QTRY_VERIFY(!_item("fileManagerSlot")->property("active").toBool());
        _registerFileManager(false);
    }

    void disconnectEndsTheSessionAndTheRootShowsTheEnd_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<ThemeMode>("theme");
        QTest::addColumn<QString>("text");
        QTest::newRow("en") << "en" << ThemeMode::dark << "Remote desktop session ended";
        QTest::newRow("ru") << "ru" << ThemeMode::light << "Сеанс удалённого доступа завершён";
    }
    void disconnectEndsTheSessionAndTheRootShowsTheEnd()
    {
        QFETCH(QString, language);
        QFETCH(ThemeMode, theme);
        QFETCH(QString, text);
        // No new window is made here, so the screen left open must change its language and theme
        // while it runs.
        LocaleNotifier::instance().setValue(language);
        ThemeNotifier::instance().setValue(theme);
        // Only the "en" row finds an active session and disconnects it. The "ru" row finds it
        // ended and checks the same page in the other language.
        if (_viewer->state() == RdSessionState::active) {
            _click("viewerDisconnect");
            QTRY_COMPARE_WITH_TIMEOUT(_viewer->hangups(), QStringList{callId}, waitMs);
            // This viewer is the root page with nothing beneath it to go back to, so it shows the
            // end instead of closing.
            QCOMPARE(_model()->page(), RemoteDesktopViewerScreenViewModel::Page::Ended);
            // The chat service ends the host's side when the hang-up reaches it.
            TestAsync::run(_host->engine().endSession(false));
            QTRY_VERIFY_WITH_TIMEOUT(_host->reported(RdSessionState::ended), waitMs);
        }
        QVERIFY(_item("viewerEnded")->isVisible());
        QTRY_VERIFY(QmlTestSupport::findItem(_window.get(), QStringLiteral("viewerEnded")));
        bool found = false;
        // The message is found by its text among the direct children. Children without a text
        // property give an empty string and don't match.
        for (QQuickItem *child : _item("viewerEnded")->childItems()) {
            found = found || child->property("text").toString() == text;
        }
        QVERIFY(found);
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("viewer-ended-") + language);
        LocaleNotifier::instance().setValue(std::nullopt);
    }

    void aPushedPageClosesWhenTheHostEnds()
    {
        const QString second = callId + QStringLiteral("-2");
        TestAsync::run(_host->engine().acceptAsHost(second, TestIceServers::loopbackOnly(), QStringLiteral("Viewer"), 1001));
        TestAsync::run(_viewer->engine().startAsViewer(second, TestIceServers::loopbackOnly(), QStringLiteral("Host Account"), 1002));
        QTRY_COMPARE_WITH_TIMEOUT(_viewer->state(), std::optional(RdSessionState::active), waitMs);
        _show(true);
        QQuickItem *stack = _item("stack");
        // The grey page and the viewer make 2; the push runs when the stack is completed.
        QTRY_COMPARE(stack->property("depth").toInt(), 2);
        // The push transition has to finish before the page is clicked, as items still move while
        // the stack is busy.
        QTRY_VERIFY(!stack->property("busy").toBool());
        QVERIFY(_model()->canClose());
        // A dialog over the page goes with it.
        _registerFileManager(true);
        QTRY_VERIFY(_item("viewerFileManager")->isEnabled());
        _click("viewerFileManager");
        QVERIFY(_item("fileManagerSlot")->property("active").toBool());
        _registerFileManager(false);

        // The host hangs up; the viewer's chat service ends its side without notifying.
        TestAsync::run(_host->engine().endSession(false));
        TestAsync::run(_viewer->engine().endSession(false));
        // Back to 1, the grey page alone: a pushed viewer leaves the stack where a root one shows
        // the ended page.
        QTRY_COMPARE_WITH_TIMEOUT(stack->property("depth").toInt(), 1, waitMs);
    }

    // An empty sentType means that no message is expected. sentSize counts characters for a text
    // and decoded bytes for an image.
    void theClipboardSenderPicksOneContent_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("imageBytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sentFiles");
        QTest::addColumn<QString>("sentType");
        QTest::addColumn<int>("sentSize");

        const QStringList files{QStringLiteral("/tmp/a.txt"), QStringLiteral("/tmp/b.png")};
        QTest::newRow("files win over an image") << files << 100 << "text" << files << "" << 0;
        // 4 * 1024 * 1024 = 4,194,304 bytes is the limit itself, so the limit is inclusive, and
        // the image wins over the text.
        QTest::newRow("an image up to 4 MiB") << QStringList{} << 4 * 1024 * 1024 << "text" << QStringList{}
                                              << "clipboard_image" << 4 * 1024 * 1024;
        // An image that is too large doesn't fall back to the text beside it.
        QTest::newRow("a 5 MiB image with text sends nothing")
            << QStringList{} << 5 * 1024 * 1024 << "text" << QStringList{} << "" << 0;
        QTest::newRow("70,000 characters go as 65,536")
            << QStringList{} << 0 << QString(70'000, QLatin1Char('t')) << QStringList{} << "clipboard" << 65'536;
        QTest::newRow("an empty clipboard sends nothing") << QStringList{} << 0 << "" << QStringList{} << "" << 0;
    }
    void theClipboardSenderPicksOneContent()
    {
        QFETCH(QStringList, files);
        QFETCH(int, imageBytes);
        QFETCH(QString, text);
        QFETCH(QStringList, sentFiles);
        QFETCH(QString, sentType);
        QFETCH(int, sentSize);

        InMemoryClipboard clipboard;
        clipboard.setText(text);
        clipboard.setImagePng(QByteArray(imageBytes, 'p'));
        if (!files.isEmpty()) {
            // The paths go in through the same channel that the DesktopClipboardService below is
            // built on.
            TestAsync::run(clipboard.channel()->invoke(QStringLiteral("setClipboardFilePaths"), files));
        }
        DesktopClipboardService desktop(clipboard.channel());
        QList<QJsonObject> sent;
        QStringList uploaded;
        // The sender has two ways out, messages and uploads, and each is recorded apart so that a
        // test can see that only one was used.
        const RdClipboardSender sender(
            desktop, clipboard, [&sent](const QJsonObject &message) { sent << message; },
            [&uploaded](QStringList paths) -> QCoro::Task<> {
                uploaded = paths;
                co_return;
            });
        TestAsync::run(sender.send());

        QCOMPARE(uploaded, sentFiles);
        if (sentType.isEmpty()) {
            // Cut to 80 characters, since a 5 MiB image is about 7 million characters in base64.
            // The inner check keeps first() off an empty list.
            QVERIFY2(sent.isEmpty(), sent.isEmpty() ? "" : qPrintable(compact(sent.first()).left(80)));
            return;
        }
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value(QStringLiteral("t")).toString(), sentType);
        if (sentType == QLatin1String("clipboard")) {
            QCOMPARE(sent.first().value(QStringLiteral("text")).toString().size(), sentSize);
        } else {
            // Decoded before measuring, because base64 is a third longer than the bytes it
            // carries.
            const QByteArray png =
                QByteArray::fromBase64(sent.first().value(QStringLiteral("pngBase64")).toString().toLatin1());
            QCOMPARE(png.size(), sentSize);
        }
    }
};

TALVO_TEST_MAIN(TestViewerScreen)

#include "tst_viewerscreen.moc"
