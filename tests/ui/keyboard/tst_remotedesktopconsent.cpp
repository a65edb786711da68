#include "KeyboardWindow.h"
#include "chat/ChatService.h"
#include "remote/DesktopHostChannels.h"
#include "support/QmlTestSupport.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/home/HomeViewModel.h"
#include "ui/shell/AppShellViewModel.h"

#include <QPointer>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// What a step may take on a loaded machine, with the sanitizers.
constexpr int waitMs = 30'000;

} // namespace

// Every way of answering a call that rings in the program's window, clicked as a person clicks: a
// remote desktop request first asks whether the caller may view and control this screen, over
// whichever page the answer came from, and only "Allow" lets the caller in; a voice or video call is
// answered at once.
class TestRemoteDesktopConsent : public QObject
{
    Q_OBJECT

    // One window for every row: each leaves it with no call and nothing open over the home screen.
    std::unique_ptr<KeyboardWindow> _w;
    // What the host companion was told about its own input, in order.
    QVariantList _companionInput;

    ChatService &_desk() const { return *_w->window()->findChild<AppShellViewModel *>()->chat(); }
    static ActiveCallState _stateOf(ChatService &chat)
    {
        return chat.activeCall().value_or(ActiveCallSession{}).state;
    }
    static bool _idle(ChatService &chat) { return !chat.activeCall().has_value(); }
    bool _settled() const { return !_w->item(QStringLiteral("rootStack"))->property("busy").toBool(); }
    QString _topPageName() const { return _w->topPage() ? _w->topPage()->objectName() : QString(); }

    // The remote desktop permission prompt while it is open, or null.
    QObject *_openPrompt() const
    {
        const auto popups = _w->openPopups();
        for (QObject *popup : popups) {
            if (popup->objectName() == u"remoteDesktopPermissionDialog") {
                return popup;
            }
        }
        return nullptr;
    }

    // Clicks the middle of the named control as drawn: the call banner is built again whenever its page
    // announces a change, and a control built since the last frame is not yet where it will be.
    // False when no such control stayed shown through a frame.
    bool _clickDrawn(const QString &name)
    {
        QPointer<QQuickItem> seen;
        const bool drawn = QTest::qWaitFor(
            [&] {
                QQuickItem *now = _settled() ? _w->item(name) : nullptr;
                if (now && now == seen && now->isEnabled()) {
                    return true;
                }
                seen = now;
                // The next frame lays out and draws what is there now.
                QSignalSpy frame(_w->window(), &QQuickWindow::frameSwapped);
                _w->window()->update();
                frame.wait(waitMs);
                return false;
            },
            waitMs);
        if (!drawn) {
            qWarning() << "no" << name << "drawn";
            return false;
        }
        _click(seen);
        return true;
    }

    void _click(QQuickItem *item)
    {
        const QPoint middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(_w->window(), Qt::LeftButton, {}, middle);
    }

    // Where the answer is given from, shown before the call comes: the conversation with Ann, the
    // Calls tab, or the home screen's Chats tab (the banner there, or the calls page it opens).
    bool _showPath(const QString &path)
    {
        if (path == u"conversation strip") {
            return _w->openConversation();
        }
        if (path == u"calls tab") {
            return _w->selectTab(HomeViewModel::callsTab);
        }
        return true;
    }

    // Ann calls or asks for the screen, and once Desk's side rings the path's answer control is
    // clicked; false when something on the way never came.
    bool _ringAndAnswer(const QString &path, CallMediaType media)
    {
        ChatService &ann = _w->ann().chat();
        if (media == CallMediaType::remoteDesktop) {
            TestAsync::run(ann.startRemoteDesktop(_w->conversationId()));
        } else {
            TestAsync::run(ann.startCall(_w->conversationId(), media));
        }
        if (!QTest::qWaitFor([&] { return _stateOf(_desk()) == ActiveCallState::incoming; }, waitMs)) {
            qWarning("the call never rang");
            return false;
        }
        const bool callsPage = path == u"calls page";
        if (media != CallMediaType::remoteDesktop) {
            // The shell opens the calls page for a voice or video call wherever the user is.
            if (!QTest::qWaitFor([&] { return _settled() && _topPageName() == u"callsScreen"; }, waitMs)) {
                qWarning("no calls page for the call");
                return false;
            }
            if (!callsPage) {
                QMetaObject::invokeMethod(_w->item(QStringLiteral("rootStack")), "goBack");
            }
        } else if (callsPage && !_clickDrawn(QStringLiteral("callOverlayTitle"))) {
            // A request opens nothing; the banner's tap opens the call's page.
            return false;
        }
        return _clickDrawn(callsPage || path == u"calls tab" ? QStringLiteral("answerButton")
                                                             : QStringLiteral("callOverlayAnswer"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        _w = std::make_unique<KeyboardWindow>();
        QVERIFY(_w->ready());
    }
    void cleanupTestCase() { _w.reset(); }
    void init()
    {
        // The program's own warnings (no sound server in a test) are not this test's business.
        QmlTestSupport::failOnQmlWarning();
        _companionInput.clear();
        DesktopHostChannels::remote()->setHandler([this](const QString &method, const QVariant &argument) {
            if (method == QStringLiteral("configureHostCompanionInput")) {
                _companionInput.append(argument.toMap().value(QStringLiteral("enabled")));
            }
            return QVariant();
        });
    }
    void cleanup()
    {
        DesktopHostChannels::remote()->setHandler({});
        if (!_w || !_w->ready()) {
            return;
        }
        _w->reset();
        ChatService &ann = _w->ann().chat();
        if (const auto call = ann.activeCall(); call && !isFinishedCallState(call->state)) {
            TestAsync::run(ann.hangupCall(call->callId));
        }
        // Both sides keep a finished call for a moment before they let it go.
        QVERIFY(QTest::qWaitFor(
            [&] {
                _w->world().clock().advance(2s);
                return _idle(ann) && _idle(_desk());
            },
            waitMs));
        _w->reset();
    }

    void everyAnswerOfARemoteDesktopRequestAsksFirst_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("media");
        // The prompt's button ("decline", "allow"), "close" for Escape; none without a prompt.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("callerSees");
        QTest::addColumn<QString>("page");
        const int desktop = int(CallMediaType::remoteDesktop);
        const int rejected = int(ActiveCallState::rejected);
        const int active = int(ActiveCallState::active);
        const std::pair<const char *, const char *> paths[] = {{"conversation strip", "dialogScreen"},
                                                              {"calls page", "callsScreen"},
                                                              {"calls tab", "appShell"},
                                                              {"home banner", "appShell"}};
        for (const auto &[path, page] : paths) {
            const QByteArray name(path);
            QTest::newRow(name + ", remote desktop declined") << path << desktop << "decline" << rejected << page;
            QTest::newRow(name + ", remote desktop closed") << path << desktop << "close" << rejected << page;
            QTest::newRow(name + ", remote desktop allowed") << path << desktop << "allow" << active << page;
            QTest::newRow(name + ", voice") << path << int(CallMediaType::voice) << "" << active << page;
            QTest::newRow(name + ", video") << path << int(CallMediaType::video) << "" << active << page;
        }
    }
    void everyAnswerOfARemoteDesktopRequestAsksFirst()
    {
        QFETCH(QString, path);
        QFETCH(int, media);
        QFETCH(QString, answer);
        QFETCH(int, callerSees);
        QFETCH(QString, page);
        QVERIFY(_showPath(path));
        if (media != int(CallMediaType::remoteDesktop)) {
            QVERIFY(_ringAndAnswer(path, CallMediaType(media)));
            QTRY_COMPARE_WITH_TIMEOUT(int(_stateOf(_w->ann().chat())), callerSees, waitMs);
            QVERIFY(!_openPrompt());
            QVERIFY(_companionInput.isEmpty());
            return;
        }
        QVERIFY(_ringAndAnswer(path, CallMediaType::remoteDesktop));
        // The question shows over the page it came from, and answers to a click.
        QObject *prompt = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((prompt = _openPrompt()) && prompt->property("opened").toBool(),
                                  _companionInput.isEmpty() ? "nothing asked, the companion's input left on" : "no prompt shown",
                                  waitMs);
        QCOMPARE(_topPageName(), page);
        QQuickItem *text = _w->item(QStringLiteral("promptText"));
        QVERIFY(text);
        QCOMPARE(text->property("text").toString(),
                 _desk().activeCall()->peerTitle + QStringLiteral(" wants to view and control your screen. Allow?"));
        QCOMPARE(_companionInput, QVariantList{false});
        QCOMPARE(_stateOf(_desk()), ActiveCallState::incoming);
        QmlTestSupport::saveScreenshot(_w->window(), QStringLiteral("consent-") +
                                                         QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));

        if (answer == u"close") {
            QTest::keyClick(_w->window(), Qt::Key_Escape);
        } else {
            QQuickItem *choice = _w->item(QStringLiteral("promptChoice-%1").arg(answer == u"allow" ? 1 : 0));
            QVERIFY(choice);
            _click(choice);
        }
        QTRY_COMPARE_WITH_TIMEOUT(int(_stateOf(_w->ann().chat())), callerSees, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(int(_stateOf(_desk())), callerSees, waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!_openPrompt(), waitMs);
    }

    // The question is the window's, not the page's it came from: the page may close under it, and the
    // request still gets the answer given there, or a refusal when none is.
    void aPageClosedUnderThePromptLeavesTheAnswerToIt_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("callerSees");
        for (const char *path : {"conversation strip", "calls page"}) {
            QTest::newRow(QByteArray(path) + ", allowed") << path << "allow" << int(ActiveCallState::active);
            QTest::newRow(QByteArray(path) + ", closed") << path << "close" << int(ActiveCallState::rejected);
        }
    }
    void aPageClosedUnderThePromptLeavesTheAnswerToIt()
    {
        QFETCH(QString, path);
        QFETCH(QString, answer);
        QFETCH(int, callerSees);
        QVERIFY(_showPath(path));
        QVERIFY(_ringAndAnswer(path, CallMediaType::remoteDesktop));
        QTRY_VERIFY_WITH_TIMEOUT(_openPrompt() && _openPrompt()->property("opened").toBool(), waitMs);

        QPointer<QQuickItem> page = _w->topPage();
        QVERIFY(page && page->objectName() != u"appShell");
        QVERIFY(QMetaObject::invokeMethod(_w->item(QStringLiteral("rootStack")), "goBack"));
        QTRY_VERIFY_WITH_TIMEOUT(!page, waitMs);
        QVERIFY(_openPrompt());
        QCOMPARE(_stateOf(_desk()), ActiveCallState::incoming);

        if (answer == u"close") {
            QVERIFY(QMetaObject::invokeMethod(_openPrompt(), "close"));
        } else {
            QQuickItem *allow = _w->item(QStringLiteral("promptChoice-1"));
            QVERIFY(allow);
            _click(allow);
        }
        QTRY_COMPARE_WITH_TIMEOUT(int(_stateOf(_w->ann().chat())), callerSees, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(int(_stateOf(_desk())), callerSees, waitMs);
        // What the page would have opened next went with it.
        QTRY_VERIFY_WITH_TIMEOUT(_settled(), waitMs);
        QCOMPARE(_w->depth(), 1);
    }
};

TALVO_TEST_MAIN(TestRemoteDesktopConsent)
#include "tst_remotedesktopconsent.moc"
