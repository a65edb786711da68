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
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("navigator unknownPage name=NoSuchScreen")));
        QVERIFY(!AppNavigator::instance().open(QStringLiteral("NoSuchScreen")));
        QCOMPARE(_depth(), 0);
    }

    void registeredPagesOpenWithTheirProperties()
    {
        QVERIFY(AppNavigator::instance().open(QStringLiteral("DialogScreen"), {{QStringLiteral("chat"), 7}}));
        QCOMPARE(_window->stack()->property("currentItem").value<QObject *>()->property("chat").toInt(), 7);
        QVERIFY(AppNavigator::instance().open(QStringLiteral("DialogScreen")));
        QCOMPARE(_depth(), 2);
    }

    void atMostOneCallsPageIsOnTheStack()
    {
        QVERIFY(AppNavigator::instance().open(AppNavigator::callsScreen));
        QVERIFY(AppNavigator::instance().open(QStringLiteral("DialogScreen")));
        QVERIFY(!AppNavigator::instance().open(AppNavigator::callsScreen));
        QCOMPARE(_depth(), 2);
        QMetaObject::invokeMethod(_window->stack(), "clear");
        QTRY_VERIFY(!AppNavigator::instance().callsPageOpen());
        QVERIFY(AppNavigator::instance().open(AppNavigator::callsScreen));
        QCOMPARE(_depth(), 1);
    }

    void withoutAWindowNothingOpens()
    {
        AppNavigator::instance().attach(nullptr);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("navigator noStack")));
        QVERIFY(!AppNavigator::instance().open(AppNavigator::callsScreen));
    }
};

TALVO_TEST_MAIN(TestAppNavigator)
#include "tst_appnavigator.moc"
