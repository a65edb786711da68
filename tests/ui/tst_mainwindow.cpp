#include "support/QmlTestSupport.h"
#include "support/TemporaryProfile.h"
#include "support/TestRegistry.h"

#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }
    void init() { QmlTestSupport::failOnAnyWarning(); }

    void opensWithTheProductNameInTheDarkTheme()
    {
        TemporaryProfile profile;
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.load(QUrl(QStringLiteral("qrc:/Talvo/TalvoApp.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("talvo"));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->color().lightness() < 80);
        QmlTestSupport::saveScreenshot(window, QStringLiteral("main-window"));
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TALVO_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
