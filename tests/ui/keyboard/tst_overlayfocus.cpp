#include "KeyboardWindow.h"
#include "support/QmlTestSupport.h"
#include "support/TestRegistry.h"
#include "ui/home/HomeViewModel.h"
#include "ui/message/MessageActions.h"

#include <QQuickStyle>
#include <QTest>

// Whatever had the keyboard when a dialog, a sheet, a menu or the message overlay opened has it again
// once Escape closed it: what is typed next lands there.
class TestOverlayFocus : public QObject
{
    Q_OBJECT

    // One window for every row: each leaves it as it found it.
    std::unique_ptr<KeyboardWindow> _w;

    QString _named(QString name) const
    {
        return name.replace(QStringLiteral("ANN_MESSAGE"), QString::number(_w->annMessageId()))
            .replace(QStringLiteral("ANN_UIN"), _w->ann().uin())
            .replace(QStringLiteral("CONVERSATION"), QString::number(_w->conversationId()))
            .replace(QStringLiteral("CALL"), _w->callId());
    }

    QObject *_object(const QString &name) const
    {
        if (QQuickItem *item = _w->item(name)) {
            return item;
        }
        return _w->object(name);
    }

    // One step of opening, "verb:name[:argument]": a click or right-click on the middle of an item (a
    // click gives a text field the keyboard), what a control does when clicked (without the click's
    // move of the keyboard: the button a mouse would leave it on is not what this is about), a
    // function of a screen, or one of the message overlay's actions on Ann's message.
    bool _step(const QString &step)
    {
        const QStringList parts = step.split(u':');
        const QString verb = parts.value(0);
        if (verb == u"choose") {
            // A page still settling on a loaded machine may not offer the action yet: it is chosen
            // again while nothing opened, after longer than any action takes to open what it opens.
            for (int attempt = 0; attempt < 3; ++attempt) {
                QObject *menu = _w->topPage()->findChild<QObject *>(QStringLiteral("messageActionMenu"));
                if (!menu
                    || !QMetaObject::invokeMethod(menu, "choose", Q_ARG(qint64, _w->annMessageId()),
                                                  Q_ARG(int, parts.value(1).toInt()))) {
                    return false;
                }
                if (QTest::qWaitFor([&] { return _w->overlayHasKeyboard(); }, 8'000)) {
                    break;
                }
                qWarning() << "nothing opened yet for" << step;
            }
            return true;
        }
        QObject *target = nullptr;
        if (!QTest::qWaitFor([&] { return (target = _object(_named(parts.value(1)))) != nullptr; }, 5'000)) {
            qWarning() << "no" << _named(parts.value(1));
            return false;
        }
        if (verb == u"click" || verb == u"rightClick") {
            auto *item = qobject_cast<QQuickItem *>(target);
            // A sheet still sliding in is not where it will be.
            if (!QTest::qWaitFor([&] { return _w->popupsSettled(); }, 5'000)) {
                return false;
            }
            const QPoint middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
            QTest::mouseClick(_w->window(), verb == u"click" ? Qt::LeftButton : Qt::RightButton, {}, middle);
            return true;
        }
        if (verb == u"trigger") {
            return QMetaObject::invokeMethod(target, "clicked");
        }
        if (verb == u"call") {
            return QMetaObject::invokeMethod(target, qPrintable(parts.value(2)));
        }
        qWarning() << "unknown step" << step;
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        _w = std::make_unique<KeyboardWindow>();
        QVERIFY(_w->ready());
    }
    void cleanupTestCase() { _w.reset(); }
    // The program's own warnings (no sound server in a test) are not this test's business.
    void init() { QmlTestSupport::failOnQmlWarning(); }
    void cleanup()
    {
        if (_w && _w->ready()) {
            _w->reset();
        }
    }

    void escapeGivesTheKeyboardBackToWhatHadIt_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("receiver");

        const QString composer = QStringLiteral("composerField");
        const auto choose = [](MessageAction::Value action) { return QStringLiteral("choose:%1").arg(int(action)); };
        QTest::newRow("message overlay") << "conversation" << QStringList{"rightClick:msg-ANN_MESSAGE"} << composer;
        QTest::newRow("delete question") << "conversation" << QStringList{choose(MessageAction::Delete)} << composer;
        QTest::newRow("private note") << "conversation" << QStringList{choose(MessageAction::Note)} << composer;
        QTest::newRow("task from a message") << "conversation" << QStringList{choose(MessageAction::Task)} << composer;
        QTest::newRow("forward picker") << "conversation" << QStringList{choose(MessageAction::Forward)} << composer;
        // The composer's own buttons, clicked: the keyboard stays with the composer all along.
        QTest::newRow("voice recorder") << "conversation" << QStringList{"click:trailingButton"} << composer;
        QTest::newRow("attach menu") << "conversation" << QStringList{"click:attachButton"} << composer;
        QTest::newRow("file picker") << "conversation" << QStringList{"click:attachButton", "click:attachSendAsFile"}
                                     << composer;
        QTest::newRow("save instead question") << "conversation" << QStringList{"call:saveInsteadDialog:open"} << composer;

        const QString search = QStringLiteral("listSearchField");
        QTest::newRow("chat actions") << "chats" << QStringList{"click:listSearchField", "rightClick:chatRow-CONVERSATION"}
                                      << search;
        QTest::newRow("delete chat question")
            << "chats" << QStringList{"click:listSearchField", "rightClick:chatRow-CONVERSATION", "click:chatAction-2"} << search;
        QTest::newRow("new group") << "chats" << QStringList{"click:listSearchField", "call:chatListScreen:openGroupDialog"}
                                   << search;
        QTest::newRow("new channel") << "chats" << QStringList{"click:listSearchField", "call:chatListScreen:openChannelDialog"}
                                     << search;
        QTest::newRow("contact actions") << "contacts" << QStringList{"click:listSearchField", "rightClick:contactRow-ANN_UIN"}
                                         << search;
        QTest::newRow("contact name") << "contacts"
                                      << QStringList{"click:listSearchField", "rightClick:contactRow-ANN_UIN", "click:contactAction-8"}
                                      << search;
        QTest::newRow("contact note") << "contacts"
                                      << QStringList{"click:listSearchField", "rightClick:contactRow-ANN_UIN", "click:contactAction-1"}
                                      << search;
        QTest::newRow("delete contact question")
            << "contacts" << QStringList{"click:listSearchField", "rightClick:contactRow-ANN_UIN", "click:contactAction-2"}
            << search;
        QTest::newRow("add contact") << "contacts" << QStringList{"click:listSearchField", "trigger:addContactButton"} << search;
        QTest::newRow("call actions") << "calls" << QStringList{"click:callsSearchField", "rightClick:entryTile-CALL"}
                                      << "callsSearchField";
        QTest::newRow("call again question") << "calls" << QStringList{"click:callsSearchField", "click:entryTile-CALL"}
                                             << "callsSearchField";
        QTest::newRow("task status menu") << "tasks" << QStringList{"click:listSearchField", "trigger:taskStatusButton"}
                                          << search;
    }
    void escapeGivesTheKeyboardBackToWhatHadIt()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, steps);
        QFETCH(QString, receiver);
        static const QMap<QString, int> tabs{{QStringLiteral("contacts"), HomeViewModel::contactsTab},
                                             {QStringLiteral("calls"), HomeViewModel::callsTab},
                                             {QStringLiteral("chats"), HomeViewModel::chatsTab},
                                             {QStringLiteral("tasks"), HomeViewModel::tasksTab}};
        if (page == u"conversation") {
            QVERIFY(_w->openConversation());
        } else {
            QVERIFY(_w->selectTab(tabs.value(page)));
        }
        for (const QString &step : std::as_const(steps)) {
            QVERIFY2(_step(step), qPrintable(step));
            QTest::qWait(50);
        }
        // Open once the keyboard is in it (some ask the server first).
        QTRY_VERIFY2_WITH_TIMEOUT(_w->overlayHasKeyboard(), qPrintable(_w->focusedName()), 20'000);
        QTest::qWait(300); // the opening transition

        QTest::keyClick(_w->window(), Qt::Key_Escape);
        QTRY_VERIFY(!_w->overlayHasKeyboard() && _w->openPopups().isEmpty() && !_w->item("messageActionOverlay"));
        QTRY_COMPARE(_w->focusedName(), receiver);
        QmlTestSupport::typeText(_w->window(), QStringLiteral("zq"));
        QCOMPARE(_w->focused()->property("text").toString(), QStringLiteral("zq"));
        // Taken away as typed, so that the screen forgets it too (a list's filter).
        QTest::keyClick(_w->window(), Qt::Key_Backspace);
        QTest::keyClick(_w->window(), Qt::Key_Backspace);
        QCOMPARE(_w->focused()->property("text").toString(), QString());
    }

    // A button reached with the keyboard has it back, its ring showing, once Escape closed the menu,
    // sheet or dialog it opened: the keyboard stays where the person sees it.
    void aButtonOpenedFromTheKeyboardKeepsItsRing_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("button");
        QTest::newRow("attach menu") << "conversation" << "attachButton";
        QTest::newRow("voice recorder") << "conversation" << "trailingButton";
        QTest::newRow("new group") << "chats" << "newGroupButton";
    }
    void aButtonOpenedFromTheKeyboardKeepsItsRing()
    {
        QFETCH(QString, page);
        QFETCH(QString, button);
        if (page == u"conversation") {
            QVERIFY(_w->openConversation());
        } else {
            QVERIFY(_w->selectTab(HomeViewModel::chatsTab));
        }
        QQuickItem *target = nullptr;
        QTRY_VERIFY((target = _w->item(button)) != nullptr);
        for (int press = 0; press < 40 && _w->focused() != target; ++press) {
            QTest::keyClick(_w->window(), Qt::Key_Backtab, Qt::ShiftModifier);
            QTest::qWait(20);
        }
        QCOMPARE(_w->focusedName(), button);
        QVERIFY(target->property("visualFocus").toBool());

        QTest::keyClick(_w->window(), Qt::Key_Space);
        QTRY_VERIFY2_WITH_TIMEOUT(_w->overlayHasKeyboard(), qPrintable(_w->focusedName()), 20'000);
        QTRY_VERIFY(_w->popupsSettled());
        if (button == u"attachButton") {
            // Over the button, wherever the mouse pointer happens to be.
            auto *menu = _w->object(QStringLiteral("attachMenu"));
            auto *items = menu->property("contentItem").value<QQuickItem *>();
            QVERIFY(items);
            const QRectF shown = items->mapRectToScene(items->boundingRect());
            const QRectF under = target->mapRectToScene(target->boundingRect());
            QVERIFY2(shown.bottom() <= under.top() + 1 && under.top() - shown.bottom() < 24 && shown.left() < under.right()
                         && shown.right() > under.left(),
                     qPrintable(QStringLiteral("menu at %1,%2 %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
        }
        QTest::qWait(300); // the opening transition

        QTest::keyClick(_w->window(), Qt::Key_Escape);
        QTRY_VERIFY(!_w->overlayHasKeyboard() && _w->openPopups().isEmpty());
        QTRY_COMPARE(_w->focusedName(), button);
        QTRY_VERIFY(target->property("visualFocus").toBool());
    }
};

TALVO_TEST_MAIN(TestOverlayFocus)
#include "tst_overlayfocus.moc"
