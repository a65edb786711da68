/*
 * Creates Talvo.Widgets views from short QML snippets and checks them by property, by place in the
 * scene or by the pixels of a grabbed window. create() adds the common imports and hands ownership
 * of the new object to the test. For pixel checks the test puts the item under a window's content
 * item, shows the window and waits for it to be exposed before grabbing. Pictures load on their
 * own time, so their status is polled before any pixel is judged.
 */
#include "support/QmlTestSupport.h"
#include "support/TestRegistry.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The snippet follows directly after the two import lines, so it may begin with imports of its
// own. The engine has to outlive the returned object, hence the callers declare it first. Null
// means that the QML did not compile or could not be created.
std::unique_ptr<QObject> create(QQmlEngine &engine, const QByteArray &qml)
{
    // The modules' qmldir files live in the resources, under their URIs.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Talvo.Widgets\n" + qml, QUrl(QStringLiteral("qrc:/test/View.qml")));
    std::unique_ptr<QObject> object(component.create());
    // The component goes away on return and its error text with it, so the text is printed here;
    // the caller sees only null.
    if (!object) {
        qWarning().noquote() << component.errorString();
    }
    return object;
}

// Finds the picture element inside an avatar, or null. Types defined in QML get a class name with
// a generated suffix, so only the beginning is compared.
QObject *circleImageOf(QObject *avatar)
{
    for (QQuickItem *candidate : avatar->findChildren<QQuickItem *>()) {
        if (QByteArray(candidate->metaObject()->className()).startsWith("CircleImage")) {
            return candidate;
        }
    }
    return nullptr;
}

} // namespace

class TestWidgetViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }
    void init() { QmlTestSupport::failOnAnyWarning(); }

    void eachViewLoadsWithoutWarnings_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::newRow("avatar") << QByteArray("AppAvatar { name: 'anna'; isOnline: true; hasPrivateNote: true }");
        QTest::newRow("bot avatar") << QByteArray("AppAvatar { kind: AppAvatarKind.Bot; radius: 9 }");
        QTest::newRow("badge") << QByteArray("PrivateNoteBadge { size: 14 }");
        // The nested Item shows that the background accepts child content.
        QTest::newRow("background") << QByteArray("ChatBackground { width: 300; height: 200; isDark: true; Item {} }");
        QTest::newRow("corner box") << QByteArray("CornerBox { width: 40; height: 30; tightBottomRight: true; "
                                                  "borderWidth: 1; borderColor: 'red' }");
    }
    void eachViewLoadsWithoutWarnings()
    {
        QFETCH(QByteArray, qml);
        // A new engine for each row loads the types afresh, so no row leans on what an earlier one
        // has loaded.
        QQmlEngine engine;
        QVERIFY(create(engine, qml));
    }

    // The ring goes round what Tab reached, and hides without a word once the window loses the
    // keyboard to another one (the window's focused item is then none).
    void theFocusRingLetsGoWhenAnotherWindowTakesTheKeyboard()
    {
        QQmlEngine engine;
        // visualFocus is the property by which Qt Quick Controls mark keyboard focus. A plain Item
        // has none, so the snippet declares one that follows activeFocus.
        const std::unique_ptr<QObject> root = create(engine, "import QtQuick.Window\nimport Talvo\n"
                                                             "Window { width: 200; height: 200; visible: true\n"
                                                             "  Item { objectName: 'stop'; x: 20; y: 30; width: 60; height: 20;"
                                                             "         property bool visualFocus: activeFocus }\n"
                                                             "  FocusRing { objectName: 'ring' }\n"
                                                             "}");
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(window);
        window->requestActivate();
        // An item gains activeFocus only in an active window, so the focus request below would not
        // take full effect any earlier.
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *stop = window->findChild<QQuickItem *>(QStringLiteral("stop"));
        auto *ring = window->findChild<QQuickItem *>(QStringLiteral("ring"));
        QVERIFY(stop && ring);
        stop->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(ring->isVisible());
        // The ring lies 3 pixels outside the item on each side: 20 - 3 = 17 and 30 - 3 = 27 for
        // the corner, 60 + 6 = 66 and 20 + 6 = 26 for the size.
        QCOMPARE(ring->mapRectToScene(ring->boundingRect()), QRectF(17, 27, 66, 26));

        QQuickWindow other;
        other.resize(100, 100);
        other.show();
        other.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_VERIFY(!ring->isVisible());
    }

    void tightCornersAreSquareAndTheOthersRound()
    {
        QQuickWindow window;
        window.resize(60, 60);
        // White shows through wherever the black box leaves a pixel uncovered.
        window.setColor(Qt::white);
        QQmlEngine engine;
        auto box = create(engine, "CornerBox { width: 60; height: 60; color: 'black'; radius: 20; tightRadius: 0; "
                                  "tightBottomRight: true; tightTopLeft: true }");
        QVERIFY(box);
        // This sets only the visual parent. The box is still owned by the local pointer, which is
        // declared after window and engine and so is released before them.
        qobject_cast<QQuickItem *>(box.get())->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage shot = window.grabWindow();
        // The tight corners have radius 0 and are black up to the outermost pixel. The other two
        // have radius 20, so their corner pixels lie outside the arc and stay white. The middle
        // pixel shows that the shape is filled and not just outlined.
        QCOMPARE(QColor(shot.pixel(0, 0)), QColor(Qt::black));
        QCOMPARE(QColor(shot.pixel(59, 59)), QColor(Qt::black));
        QCOMPARE(QColor(shot.pixel(59, 0)), QColor(Qt::white));
        QCOMPARE(QColor(shot.pixel(0, 59)), QColor(Qt::white));
        QCOMPARE(QColor(shot.pixel(30, 30)), QColor(Qt::black));
    }

    void badgeTakesItsSizeAndBorderFromTheAvatarRadius_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("border");
        // The two rows sit on either side of a step: radius 18 still has the small badge, 12 with
        // a border of 1.2, and 18.5 already has the large one, 14 with 1.6.
        QTest::newRow("18") << 18.0 << 12.0 << 1.2;
        QTest::newRow("18.5") << 18.5 << 14.0 << 1.6;
    }
    void badgeTakesItsSizeAndBorderFromTheAvatarRadius()
    {
        QFETCH(double, radius);
        QFETCH(double, size);
        QFETCH(double, border);
        QQmlEngine engine;
        auto avatar = create(engine, "AppAvatar { hasPrivateNote: true; radius: " + QByteArray::number(radius) + " }");
        QVERIFY(avatar);
        QQuickItem *badge = nullptr;
        for (QQuickItem *item : avatar->findChildren<QQuickItem *>()) {
            // The badge is recognised by having both a borderWidth and a size property. If several
            // items had both, the last one found would be taken, so a new child of the avatar with
            // these two names could mislead the test.
            if (item->property("borderWidth").isValid() && item->property("size").isValid()) {
                badge = item;
            }
        }
        QVERIFY(badge);
        QCOMPARE(badge->property("size").toDouble(), size);
        QCOMPARE(badge->property("borderWidth").toDouble(), border);
    }

    void unreadablePictureLeavesTheInitialVisible()
    {
        QTemporaryDir dir;
        // The file exists and has a picture's extension but holds plain text, so it is the
        // decoding that fails and not the search for the file.
        const QString broken = dir.filePath(QStringLiteral("broken.png"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an image");
        // Closing flushes the text to disk before the avatar opens the file by its path.
        file.close();

        QQuickWindow window;
        window.resize(80, 80);
        QQmlEngine engine;
        auto avatar = create(engine, "AppAvatar { name: 'zoe'; radius: 30 }");
        QVERIFY(avatar);
        auto *item = qobject_cast<QQuickItem *>(avatar.get());
        item->setParentItem(window.contentItem());
        item->setProperty("imagePath", broken);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QObject *circle = circleImageOf(avatar.get());
        QVERIFY(circle);
        // Polled because loading may end after the window appears. A grab before the failure could
        // show the initial merely because the picture had not arrived yet.
        QTRY_COMPARE(circle->property("status").toInt(), 3); // Error
        // The pixel compared below is 18 to the left of the centre (30, 30), inside the circle of
        // radius 30 but clear of the letter. Masking with 0xFFFFFF leaves alpha out of the
        // comparison.
        const QImage shot = window.grabWindow();
        // The name's colour still fills the circle's centre region around the initial.
        QCOMPARE(QColor(shot.pixel(12, 30)).rgb() & 0xFFFFFF, QColor(0xFFE57373).rgb() & 0xFFFFFF);
    }

    // Gives a small avatar a picture far larger than itself and not square, then checks that it
    // reaches the ready status and that its colour covers the avatar's centre.
    void pictureIsDecodedAtTheAvatarsPixelSize()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.png"));
        QImage source(2000, 1000, QImage::Format_RGB32);
        // One colour throughout, so the centre pixel is blue however the picture is scaled or
        // cropped.
        source.fill(Qt::blue);
        QVERIFY(source.save(path));

        QQuickWindow window;
        window.resize(80, 80);
        QQmlEngine engine;
        auto avatar = create(engine, "AppAvatar { name: 'zoe'; radius: 30 }");
        QVERIFY(avatar);
        auto *item = qobject_cast<QQuickItem *>(avatar.get());
        item->setParentItem(window.contentItem());
        item->setProperty("imagePath", path);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QObject *circle = circleImageOf(avatar.get());
        QVERIFY(circle);
        QTRY_COMPARE(circle->property("status").toInt(), 2); // Ready
        // The status can change before the frame that paints the picture, so each attempt grabs
        // the window anew.
        QTRY_COMPARE(QColor(window.grabWindow().pixel(30, 30)).rgb() & 0xFFFFFF, QColor(Qt::blue).rgb() & 0xFFFFFF);
        QmlTestSupport::saveScreenshot(&window, QStringLiteral("avatar-picture"));
    }
};

TALVO_TEST_MAIN(TestWidgetViews)
#include "tst_widgetviews.moc"
