#include "support/QmlTestSupport.h"
#include "support/TestRegistry.h"
#include "ui/shell/AppNavigator.h"
#include "ui/shell/ViewRegistry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TalvoPlugin)

class TestAppNavigator : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<QObject> _window;
    QQuickItem *_stack = nullptr;
    const QUrl _page = QUrl::fromLocalFile(QStringLiteral(TALVO_UI_TEST_DATA "/TestCallsPage.qml"));

    int _depth() const { return _stack->property("depth").toInt(); }

private Q_SLOTS:
    void init()
    {
        _engine = std::make_unique<QQmlEngine>();
        _engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(_engine.get());
        component.setData("import QtQuick\nimport Talvo\nWindow { width: 300; height: 300; visible: true\n"
                          "AppStackView { objectName: 'stack'; anchors.fill: parent } }",
                          QUrl());
        _window.reset(component.create());
        QVERIFY2(_window, qPrintable(component.errorString()));
        _stack = _window->findChild<QQuickItem *>(QStringLiteral("stack"));
        AppNavigator::instance().attach(_stack);
        ViewRegistry::instance().registerView(AppNavigator::callsScreen, _page);
        ViewRegistry::instance().registerView(QStringLiteral("DialogScreen"), _page);
    }
    void cleanup()
    {
        AppNavigator::instance().attach(nullptr);
        ViewRegistry::instance().registerView(AppNavigator::callsScreen, QUrl());
        ViewRegistry::instance().registerView(QStringLiteral("DialogScreen"), QUrl());
        _window.reset();
        _engine.reset();
    }

    void anUnknownNameIsLoggedAndOpensNothing()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("navigator unknownPage name=NoSuchScreen")));
        QVERIFY(!AppNavigator::instance().open(QStringLiteral("NoSuchScreen")));
        QCOMPARE(_depth(), 0);
    }

    void registeredPagesOpenWithTheirProperties()
    {
        QVERIFY(AppNavigator::instance().open(QStringLiteral("DialogScreen"), {{QStringLiteral("chat"), 7}}));
        QCOMPARE(_stack->property("currentItem").value<QObject *>()->property("chat").toInt(), 7);
        QVERIFY(AppNavigator::instance().open(QStringLiteral("DialogScreen")));
        QCOMPARE(_depth(), 2);
    }

    void atMostOneCallsPageIsOnTheStack()
    {
        QVERIFY(AppNavigator::instance().open(AppNavigator::callsScreen));
        QVERIFY(AppNavigator::instance().open(QStringLiteral("DialogScreen")));
        QVERIFY(!AppNavigator::instance().open(AppNavigator::callsScreen));
        QCOMPARE(_depth(), 2);
        QMetaObject::invokeMethod(_stack, "clear");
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
