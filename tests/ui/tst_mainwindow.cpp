/*
 * Opens the main window from a temporary profile and checks its title and the darkness of its
 * colours, alone and behind a modal dialog. The profile is made before the engine and so outlives
 * it, and the window is deleted by hand, with its deferred deletions run, while both still exist.
 */
#include "support/QmlTestSupport.h"
#include "support/TemporaryProfile.h"
#include "support/TestRegistry.h"

#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A Qt Quick Controls style counts only when set before the first Controls import is loaded,
    // hence once and ahead of the tests.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }
    void init() { QmlTestSupport::failOnAnyWarning(); }

    void opensWithTheProductNameInTheDarkTheme()
    {
        TemporaryProfile profile;
        QQmlApplicationEngine engine;
        auto *window = QmlTestSupport::showMainWindow(engine);
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("talvo"));
        QVERIFY(window->color().lightness() < 80);
        QmlTestSupport::saveScreenshot(window, QStringLiteral("main-window"));
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Behind a modal dialog the page darkens in the dark theme too.
    void aModalDialogDarkensThePage()
    {
        TemporaryProfile profile;
        QQmlApplicationEngine engine;
        auto *window = QmlTestSupport::showMainWindow(engine);
        QVERIFY(window);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nDialog { modal: true; width: 120; height: 80; "
                          "anchors.centerIn: parent }",
                          QUrl(QStringLiteral("qrc:/test/Modal.qml")));
        // The parent is given at creation, so that anchors.centerIn already has an item to bind
        // to.
        std::unique_ptr<QObject> dialog(component.createWithInitialProperties(
            {{QStringLiteral("parent"), QVariant::fromValue(window->contentItem())}}));
        QVERIFY2(dialog, qPrintable(component.errorString()));
        QMetaObject::invokeMethod(dialog.get(), "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTest::qWait(100);
        const QImage shot = window->grabWindow();
        // Far from the centred 120 by 80 dialog, so this is dimmed page. The limit of 20 out of
        // 255 is tighter than the window's 80: a grey of 30 passes there and fails here.
        const QColor corner = shot.pixelColor(5, shot.height() - 5);
        QVERIFY2(corner.lightness() < 20, qPrintable(corner.name()));
        QmlTestSupport::saveScreenshot(window, QStringLiteral("main-window-modal"));
        // The dialog sits in the window's content item, so it goes first.
        dialog.reset();
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TALVO_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
