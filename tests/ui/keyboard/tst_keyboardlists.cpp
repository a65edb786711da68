#include "KeyboardWindow.h"
#include "ScreenshotRows.h"
#include "chat/ChatService.h"
#include "support/QmlTestSupport.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/home/HomeViewModel.h"
#include "ui/shell/AppShellViewModel.h"

#include <QQuickStyle>
#include <QTest>

// The home screen's lists and a conversation's messages as a keyboard user meets them: Tab reaches
// a list, Up and Down move a current row that the focus ring shows, Return opens it as a tap does,
// the Menu key opens its actions.
class TestKeyboardLists : public QObject
{
    Q_OBJECT

    // One window for every test: each leaves it on the home screen's Chats tab.
    std::unique_ptr<KeyboardWindow> _w;

    static bool _inside(const QQuickItem *item, const QQuickItem *ancestor)
    {
        for (; item; item = item->parentItem()) {
            if (item == ancestor) {
                return true;
            }
        }
        return false;
    }

    // Whether the focus ring shows around the item (within the window: a row as wide as it keeps
    // its sides inside).
    bool _ringAround(QQuickItem *item) const
    {
        QQuickItem *ring = _w->item(QStringLiteral("focusRing"));
        if (!ring || !item) {
            return false;
        }
        const QRectF window(QPointF(0, 0), QSizeF(_w->window()->size()));
        const QRectF around = item->mapRectToScene(item->boundingRect()).intersected(window);
        return ring->mapRectToScene(ring->boundingRect()).contains(around);
    }

    static bool _takesText(const QQuickItem *item)
    {
        return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
    }

    // Presses Tab (or Shift+Tab) until the keyboard is inside the item; false after a round without.
    bool _tabInto(QQuickItem *target, bool back = false)
    {
        for (int press = 0; press < 40; ++press) {
            QTest::keyClick(_w->window(), back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            QTest::qWait(20);
            if (_inside(_w->focused(), target)) {
                return true;
            }
        }
        return false;
    }

    bool _opened(const QString &name) const
    {
        if (QQuickItem *page = _w->topPage(); page && page->objectName() == name) {
            return true;
        }
        QObject *shown = _w->object(name);
        return shown && shown->property("visible").toBool();
    }

    qint64 _annReactions() const
    {
        auto *shell = _w->window()->findChild<AppShellViewModel *>();
        const QList<LocalMessage> messages = TestAsync::run(shell->chat()->getMessages(_w->conversationId(), 20));
        for (const LocalMessage &message : messages) {
            if (message.messageId() == _w->annMessageId()) {
                return message.reactions().size();
            }
        }
        return -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        _w = std::make_unique<KeyboardWindow>();
        QVERIFY(_w->ready());
    }
    void cleanupTestCase() { _w.reset(); }
    void init() { QmlTestSupport::failOnAnyWarning(); }
    void cleanup()
    {
        if (_w && _w->ready()) {
            _w->reset();
        }
        LocaleNotifier::instance().setValue(std::nullopt);
        ThemeNotifier::instance().setValue(ThemeMode::dark);
    }

    // Tab round the home screen: every stop shows where the keyboard is (the ring, or a text
    // field's own cursor), and the chat list is one of them.
    void everyStopOfTheHomeScreenShowsItself()
    {
        QQuickItem *list = _w->item(QStringLiteral("chatListView"));
        QVERIFY(list);
        QStringList stops;
        bool listReached = false;
        for (int press = 0; press < 24; ++press) {
            QTest::keyClick(_w->window(), Qt::Key_Tab);
            QQuickItem *focused = _w->focused();
            QVERIFY(focused);
            stops.append(_w->focusedName());
            QVERIFY2(focused->isVisible() && focused->width() > 0 && focused->height() > 0, qPrintable(stops.join(u',')));
            if (!_takesText(focused)) {
                QTRY_VERIFY2(_ringAround(focused), qPrintable(stops.join(u',')));
            }
            listReached = listReached || _inside(focused, list);
        }
        QVERIFY2(listReached, qPrintable(stops.join(u',')));
    }

    void aListTakesTheKeyboard_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("opens");
        QTest::newRow("chats") << int(HomeViewModel::chatsTab) << "" << "chatListView" << "chatActionsSheet" << "dialogScreen";
        QTest::newRow("contacts") << int(HomeViewModel::contactsTab) << "" << "contactsView" << "contactActionsSheet"
                                  << "dialogScreen";
        QTest::newRow("calls") << int(HomeViewModel::callsTab) << "" << "callsHistoryList" << "callActionsSheet"
                               << "callConfirmDialog";
        // Headings between the sections take no keyboard.
        QTest::newRow("search results") << int(HomeViewModel::chatsTab) << "Ann" << "searchResultsView" << "chatActionsSheet"
                                        << "dialogScreen";
    }
    void aListTakesTheKeyboard()
    {
        QFETCH(int, tab);
        QFETCH(QString, query);
        QFETCH(QString, view);
        QFETCH(QString, menu);
        QFETCH(QString, opens);
        QVERIFY(_w->selectTab(tab));
        if (!query.isEmpty()) {
            QQuickItem *field = _w->item(QStringLiteral("listSearchField"));
            QVERIFY(field);
            field->forceActiveFocus();
            QmlTestSupport::typeText(_w->window(), query);
        }
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = _w->item(view)) && list->property("count").toInt() > 1);
        QVERIFY2(_tabInto(list), qPrintable(_w->focusedName()));

        QQuickItem *first = _w->focused();
        QTRY_VERIFY2(_ringAround(first), qPrintable(_w->focusedName()));
        QTest::keyClick(_w->window(), Qt::Key_Down);
        QQuickItem *second = _w->focused();
        QVERIFY2(second != first && _inside(second, list), qPrintable(_w->focusedName()));
        QTRY_VERIFY(_ringAround(second));
        QmlTestSupport::saveScreenshot(_w->window(), QStringLiteral("keyboard-list-") + QString::fromLatin1(QTest::currentDataTag()));
        QTest::keyClick(_w->window(), Qt::Key_Up);
        QCOMPARE(_w->focused(), first);
        QTRY_VERIFY(_ringAround(first));

        QTest::keyClick(_w->window(), Qt::Key_Menu);
        QTRY_VERIFY_WITH_TIMEOUT(_opened(menu), 20'000);
        QTest::qWait(300); // the opening transition
        QTest::keyClick(_w->window(), Qt::Key_Escape);
        QTRY_VERIFY(!_opened(menu));
        QTRY_COMPARE(_w->focused(), first);

        QTest::keyClick(_w->window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(_opened(opens), 20'000);
    }

    // Leaving a conversation with Escape puts the keyboard back on the chat it was opened from (the
    // second, so that it is not merely the list's first), ring and all, however it was opened.
    void leavingAConversationGivesItsRowTheKeyboard_data()
    {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("opened with Return") << true;
        QTest::newRow("opened with a click") << false;
    }
    void leavingAConversationGivesItsRowTheKeyboard()
    {
        QFETCH(bool, byKeyboard);
        QQuickItem *list = _w->item(QStringLiteral("chatListView"));
        QVERIFY(list);
        QQuickItem *row = nullptr;
        QTRY_VERIFY(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, 1)) && row);
        const QString name = row->objectName();
        const qint64 conversationId = row->property("conversationId").toLongLong();
        if (byKeyboard) {
            QVERIFY(_tabInto(list));
            for (int press = 0; press < list->property("count").toInt() && _w->focused() != row; ++press) {
                QTest::keyClick(_w->window(), Qt::Key_Down);
            }
            QCOMPARE(_w->focused(), row);
            QTest::keyClick(_w->window(), Qt::Key_Return);
        } else {
            QTest::mouseClick(_w->window(), Qt::LeftButton, {}, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        }
        QTRY_VERIFY_WITH_TIMEOUT(_w->topPage() && _w->topPage()->property("conversationId").toLongLong() == conversationId
                                     && _w->focusedName() == u"composerField"
                                     && !_w->item(QStringLiteral("rootStack"))->property("busy").toBool(),
                                 20'000);

        QTest::keyClick(_w->window(), Qt::Key_Escape);
        QTRY_COMPARE(_w->depth(), 1);
        // The row as it is now: the list may have made it again while the conversation was open.
        QTRY_VERIFY2((row = _w->item(name)) && _w->focused() == row, qPrintable(_w->focusedName()));
        QTRY_VERIFY(_ringAround(row));
        QTest::qWait(300); // the page's closing
        QmlTestSupport::saveScreenshot(_w->window(), QStringLiteral("keyboard-back-from-conversation-")
                                                         + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }

    // The road through a conversation on the keyboard alone: from the composer back to the messages,
    // up to Ann's, its actions by the Menu key, a reaction picked there, and Escape out of the page.
    void aMessageIsReactedToFromTheKeyboard()
    {
        QVERIFY(_w->openConversation());
        QQuickItem *history = _w->item(QStringLiteral("historyList"));
        QVERIFY(_tabInto(history, true));
        QTRY_VERIFY(_w->focused()->inherits("BubbleFace"));
        QTRY_VERIFY(_ringAround(_w->focused()));
        const QString ann = QStringLiteral("msg-%1").arg(_w->annMessageId());
        for (int press = 0; press < 3 && _w->focusedName() != ann; ++press) {
            QTest::keyClick(_w->window(), Qt::Key_Up);
        }
        QCOMPARE(_w->focusedName(), ann);
        QTRY_VERIFY(_ringAround(_w->focused()));

        QTest::keyClick(_w->window(), Qt::Key_Menu);
        QTRY_VERIFY(_w->item(QStringLiteral("messageActionOverlay")));
        QTest::keyClick(_w->window(), Qt::Key_Right);
        QTRY_VERIFY(_ringAround(_w->focused()));
        QmlTestSupport::saveScreenshot(_w->window(), QStringLiteral("keyboard-message-reaction"));
        QCOMPARE(_annReactions(), 0);
        QTest::keyClick(_w->window(), Qt::Key_Return);
        QTRY_VERIFY(!_w->item(QStringLiteral("messageActionOverlay")));
        QTRY_COMPARE_WITH_TIMEOUT(_annReactions(), 1, 20'000);
        QTRY_COMPARE(_w->focusedName(), ann);
        QTRY_VERIFY(_ringAround(_w->focused()));

        QTest::keyClick(_w->window(), Qt::Key_Escape);
        QTRY_COMPARE(_w->depth(), 1);
    }

    // Tab leaves the composer's field for the next stop, as Shift+Tab leaves it for the one before,
    // and writes nothing in it.
    void tabMovesOnFromTheComposer()
    {
        QVERIFY(_w->openConversation());
        QQuickItem *field = _w->item(QStringLiteral("composerField"));
        QVERIFY(field);
        QTRY_COMPARE(_w->focused(), field);
        QTest::keyClick(_w->window(), Qt::Key_Tab);
        QTRY_VERIFY2(_w->focused() != field, qPrintable(_w->focusedName()));
        QCOMPARE(field->property("text").toString(), QString());
        QTRY_VERIFY2(_ringAround(_w->focused()), qPrintable(_w->focusedName()));
        QTest::keyClick(_w->window(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_COMPARE(_w->focused(), field);
        QCOMPARE(field->property("text").toString(), QString());
    }

    // Text typed while a message has the keyboard (also once its actions were closed) is written in
    // the composer, which keeps the keyboard; the list's own keys stay the list's.
    void typingOnAMessageWritesInTheComposer_data()
    {
        QTest::addColumn<bool>("actionsFirst");
        QTest::newRow("message") << false;
        QTest::newRow("message after its actions") << true;
    }
    void typingOnAMessageWritesInTheComposer()
    {
        QFETCH(bool, actionsFirst);
        QVERIFY(_w->openConversation());
        QVERIFY(_tabInto(_w->item(QStringLiteral("historyList")), true));
        QTRY_VERIFY(_w->focused()->inherits("BubbleFace"));
        QTest::keyClick(_w->window(), Qt::Key_Up);
        const QString message = _w->focusedName();
        QVERIFY2(message.startsWith(u"msg-"), qPrintable(message));
        if (actionsFirst) {
            QTest::keyClick(_w->window(), Qt::Key_Menu);
            QTRY_VERIFY(_w->item(QStringLiteral("messageActionOverlay")));
            QTest::qWait(300); // the opening transition
            QTest::keyClick(_w->window(), Qt::Key_Escape);
            QTRY_VERIFY(!_w->item(QStringLiteral("messageActionOverlay")));
            QTRY_COMPARE(_w->focusedName(), message);
        }
        QmlTestSupport::typeText(_w->window(), QStringLiteral("Hi Ann"));
        QTRY_COMPARE(_w->focusedName(), QStringLiteral("composerField"));
        QCOMPARE(_w->focused()->property("text").toString(), QStringLiteral("Hi Ann"));
        QCOMPARE(_w->depth(), 2);
        _w->focused()->setProperty("text", QString());
    }

    // What a keyboard user sees, in each theme and language: the ring on a chat, a contact, a call,
    // a search result and a message.
    void theRingShowsInEachThemeAndLanguage_data() { ScreenshotRows::add(); }
    void theRingShowsInEachThemeAndLanguage()
    {
        ScreenshotRows::apply();
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const std::pair<int, const char *> lists[] = {{HomeViewModel::chatsTab, "chatListView"},
                                                      {HomeViewModel::contactsTab, "contactsView"},
                                                      {HomeViewModel::callsTab, "callsHistoryList"}};
        for (const auto &[tab, name] : lists) {
            QVERIFY(_w->selectTab(tab));
            QQuickItem *list = _w->item(QString::fromLatin1(name));
            QVERIFY(list);
            QVERIFY(_tabInto(list));
            QTest::keyClick(_w->window(), Qt::Key_Down);
            QTRY_VERIFY(_ringAround(_w->focused()));
            QTest::qWait(250); // the theme's colour change
            QmlTestSupport::saveScreenshot(_w->window(), QStringLiteral("keyboard-%1-%2").arg(QLatin1String(name), tag));
        }
        QVERIFY(_w->selectTab(HomeViewModel::chatsTab));
        QQuickItem *field = _w->item(QStringLiteral("listSearchField"));
        field->forceActiveFocus();
        QmlTestSupport::typeText(_w->window(), QStringLiteral("Ann"));
        QQuickItem *results = nullptr;
        QTRY_VERIFY((results = _w->item(QStringLiteral("searchResultsView"))) && results->property("count").toInt() > 1);
        QVERIFY(_tabInto(results));
        QTRY_VERIFY(_ringAround(_w->focused()));
        QTest::qWait(250); // the search bar's cancel button sliding in
        QmlTestSupport::saveScreenshot(_w->window(), QStringLiteral("keyboard-search-") + tag);
        field->setProperty("text", QString());
        QMetaObject::invokeMethod(_w->item(QStringLiteral("chatListScreen")), "setQueryText", Q_ARG(QVariant, QString()));

        QVERIFY(_w->openConversation());
        QVERIFY(_tabInto(_w->item(QStringLiteral("historyList")), true));
        QTest::keyClick(_w->window(), Qt::Key_Up);
        QTRY_VERIFY(_ringAround(_w->focused()));
        QmlTestSupport::saveScreenshot(_w->window(), QStringLiteral("keyboard-message-") + tag);
        QTest::keyClick(_w->window(), Qt::Key_Menu);
        QTRY_VERIFY(_w->item(QStringLiteral("messageActionOverlay")));
        QTest::keyClick(_w->window(), Qt::Key_Tab);
        QTest::keyClick(_w->window(), Qt::Key_Tab);
        QTRY_VERIFY(_ringAround(_w->focused()));
        QTest::qWait(250); // the overlay's opening
        QmlTestSupport::saveScreenshot(_w->window(), QStringLiteral("keyboard-message-actions-") + tag);
        QTest::keyClick(_w->window(), Qt::Key_Escape);
        QTRY_VERIFY(!_w->item(QStringLiteral("messageActionOverlay")));
    }
};

TALVO_TEST_MAIN(TestKeyboardLists)
#include "tst_keyboardlists.moc"
