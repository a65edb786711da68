/*
 * Opens pages by name through the process-wide AppNavigator and checks what lands on the stack of
 * a NavigatorWindow. open() tells whether a page was opened, and the stack's depth shows the
 * effect. Each test has its own window, so the depth starts at 0, but ViewRegistry outlives the
 * tests and a name added in one has to be taken back there.
 */
#include "NavigatorWindow.h"
#include "support/TestRegistry.h"
#include "ui/shell/AppNavigator.h"
#include "ui/shell/ViewRegistry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>

class TestAppNavigator : public QObject
{
    Q_OBJECT

    std::unique_ptr<NavigatorWindow> _window;

    int _depth() const { return _window->depth(); }

private Q_SLOTS:
    void init() { _window = std::make_unique<NavigatorWindow>(QStringList{AppNavigator::callsScreen, QStringLiteral("DialogScreen")}); }
    void cleanup() { _window.reset(); }

    void anUnknownNameIsLoggedAndOpensNothing()
    {
        // Has to come before the call: it announces the warning, and the test fails if the warning
        // never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("navigator unknownPage name=NoSuchScreen")));
        QVERIFY(!AppNavigator::instance().open(QStringLiteral("NoSuchScreen")));
        QCOMPARE(_depth(), 0);
    }

    void registeredPagesOpenWithTheirProperties()
    {
        QVERIFY(AppNavigator::instance().open(QStringLiteral("DialogScreen"), {{QStringLiteral("chat"), 7}}));
        QCOMPARE(_window->stack()->property("currentItem").value<QObject *>()->property("chat").toInt(), 7);
        // Opening the same name again adds a second page, so only the calls page is limited to
        // one.
        QVERIFY(AppNavigator::instance().open(QStringLiteral("DialogScreen")));
        QCOMPARE(_depth(), 2);
    }

    void atMostOneCallsPageIsOnTheStack()
    {
        QVERIFY(AppNavigator::instance().open(AppNavigator::callsScreen));
        QVERIFY(AppNavigator::instance().open(QStringLiteral("DialogScreen")));
        // Refused although the calls page lies under the dialog page and is not on top, so the
        // depth stays 2.
        QVERIFY(!AppNavigator::instance().open(AppNavigator::callsScreen));
        QCOMPARE(_depth(), 2);
        QMetaObject::invokeMethod(_window->stack(), "clear");
        // The cleared page can go away later than the call, and until then another calls page
        // would be refused.
        QTRY_VERIFY(!AppNavigator::instance().callsPageOpen());
        QVERIFY(AppNavigator::instance().open(AppNavigator::callsScreen));
        QCOMPARE(_depth(), 1);
    }

    // Every page over the first is left the desktop's ways; the first page stays.
    void aPushedPageIsLeftByEveryBackGesture_data()
    {
        // A row describes either a key or a mouse button; a button of 0 means that the key is
        // used.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("button");
        QTest::newRow("escape") << int(Qt::Key_Escape) << 0 << 0;
        QTest::newRow("alt+left") << int(Qt::Key_Left) << int(Qt::AltModifier) << 0;
        QTest::newRow("back key") << int(Qt::Key_Back) << 0 << 0;
        QTest::newRow("mouse back button") << 0 << 0 << int(Qt::BackButton);
    }
    void aPushedPageIsLeftByEveryBackGesture()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, button);
        QQuickWindow *window = _window->window();
        // An item can have active focus only in an active window, and the focus check below
        // depends on it.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        const auto gesture = [&] {
            if (button) {
                QTest::mouseClick(window, Qt::MouseButton(button), {}, QPoint(150, 150));
            } else {
                QTest::keyClick(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            }
        };
        // The page on top has a text field with the keyboard and a list that takes presses, as a
        // conversation has.
        ViewRegistry::instance().registerView(QStringLiteral("WritingPage"),
                                              QUrl::fromLocalFile(QStringLiteral(TALVO_UI_TEST_DATA "/TestWritingPage.qml")));
        QVERIFY(AppNavigator::instance().open(QStringLiteral("DialogScreen")));
        QVERIFY(AppNavigator::instance().open(QStringLiteral("WritingPage")));
        // The stack is busy while a page slides in, so the gesture waits for the transition to end
        // and for the text field to take the keyboard.
        QTRY_VERIFY(!_window->stack()->property("busy").toBool());
        QTRY_COMPARE(window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString(),
                     QStringLiteral("writingField"));
        gesture();
        QTRY_COMPARE(_depth(), 1);
        QTRY_VERIFY(!_window->stack()->property("busy").toBool());
        // Now only the first page is left, and it has to stay. There is no change to poll for, so
        // a fixed wait gives a wrong pop time to show.
        gesture();
        QTest::qWait(50);
        QCOMPARE(_depth(), 1);
        ViewRegistry::instance().registerView(QStringLiteral("WritingPage"), QUrl());
    }

    void withoutAWindowNothingOpens()
    {
        // The calls page is a registered name, so the refusal comes from the lack of a stack and
        // not from the name.
        AppNavigator::instance().attach(nullptr);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("navigator noStack")));
        QVERIFY(!AppNavigator::instance().open(AppNavigator::callsScreen));
    }
};

TALVO_TEST_MAIN(TestAppNavigator)
#include "tst_appnavigator.moc"
