/*
 * Checks the building blocks of the info pages in two ways: the width arithmetic of
 * InfoSurfaceLayout directly, from data tables, and the QML elements whose sizes must agree with
 * it, loaded into a real window. A QML test hands _show a snippet, which is wrapped in a Column
 * and placed in _window; the test waits until that window is exposed, then finds items by name and
 * reads or clicks them. init makes a fresh engine for each test, and _show needs that engine.
 * cleanup takes down content, window and engine in that order and sets the process-wide theme back
 * to dark.
 */
#include "chatlist/ThemedWindow.h"
#include "support/QmlTestSupport.h"
#include "support/TestRegistry.h"
#include "ui/theme/ThemeNotifier.h"
#include "ui/widgets/InfoSurfaceLayout.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

// The header card, the action strip, the counter grid and the section card of the info pages.
class TestInfoSurface : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlEngine> _engine;
    // Declared after the engine, so it is destroyed first even without cleanup.
    std::unique_ptr<QQuickWindow> _window;
    // Root of the snippet on show. The window's content item is only its visual parent; this
    // pointer keeps the ownership.
    std::unique_ptr<QQuickItem> _content;

    // Puts body into a Column with a padding of 12, so that several elements in one snippet stack
    // up without overlapping. Returns nullptr when the QML cannot be compiled or created, after
    // printing the component's errors, which is why callers wrap the call in QVERIFY. The returned
    // item stays owned by _content and must not be deleted or used after cleanup.
    QQuickItem *_show(const QByteArray &body, int width = 420, int height = 700)
    {
        _window = themedWindow(*_engine, width, height);
        QQmlComponent component(_engine.get());
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Talvo\nimport Talvo.Widgets\n"
                          "Column { spacing: 12; padding: 12\n" + body + "\n}",
                          QUrl());
        _content.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!_content) {
            qWarning() << component.errors();
            return nullptr;
        }
        // A created item is drawn and gets mouse events only once it hangs below a window's
        // content item.
        _content->setParentItem(_window->contentItem());
        return _content.get();
    }
    QQuickItem *_item(const QString &name) { return QmlTestSupport::findItem(_window.get(), name); }

private Q_SLOTS:
    // The Controls style has to be chosen before the first QML that imports QtQuick.Controls is
    // loaded, so it is set once ahead of the tests.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }
    void init()
    {
        QmlTestSupport::failOnAnyWarning();
        _engine = std::make_unique<QQmlEngine>();
        // Lets the Talvo imports that _show writes be found in the compiled-in resources.
        _engine->addImportPath(QStringLiteral("qrc:/"));
    }
    void cleanup()
    {
        _content.reset();
        _window.reset();
        _engine.reset();
        // cleanup runs after a failed test as well, so the light row of allElementsTogether cannot
        // change what a later test sees.
        ThemeNotifier::instance().setValue(ThemeMode::dark);
    }

    // The expected values fit a gap of 8 and a button width kept between 72 and 120. Columns and
    // perRow differ where that limit takes effect: columns divides the width, perRow says how many
    // buttons of the final width fit.
    void stripLayout_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("buttonWidth");
        QTest::addColumn<int>("perRow");
        // (459 - 3 * 8) / 4 = 108.75. One pixel more, in the next row, gives five columns and (460
        // - 4 * 8) / 5 = 85.6.
        QTest::newRow("459") << 459.0 << 4 << 108.75 << 4;
        QTest::newRow("460") << 460.0 << 5 << 85.6 << 5;
        // Four columns would leave (250 - 24) / 4 = 56.5, so the width rises to 72. Then only
        // three fit: 3 * 72 + 2 * 8 = 232, while four need 312.
        QTest::newRow("250 narrow") << 250.0 << 4 << 72.0 << 3;
        // Five columns would give 153.6, which is cut to 120; six such buttons take 6 * 120 + 5 *
        // 8 = 760 of the 800.
        QTest::newRow("800 wide") << 800.0 << 5 << 120.0 << 6;
    }
    void stripLayout()
    {
        QFETCH(qreal, width);
        QFETCH(int, columns);
        QFETCH(qreal, buttonWidth);
        QFETCH(int, perRow);
        const InfoSurfaceLayout::StripLayout layout = InfoSurfaceLayout::strip(width);
        QCOMPARE(layout.columns, columns);
        QCOMPARE(layout.buttonWidth, buttonWidth);
        QCOMPARE(layout.perRow, perRow);
    }

    // Tiles stand 10 apart, are 1.55 times as wide as high and at most 180 wide. The expected
    // column counts are the smallest that keep to that limit: at 800, four columns would give (800
    // - 30) / 4 = 192.5, so there are five of (800 - 40) / 5 = 152.
    void statTiles_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("tileWidth");
        QTest::addColumn<int>("tiles");
        QTest::addColumn<qreal>("gridHeight");
        // Seven tiles in three columns need three rows, hence three tile heights and two gaps of
        // 10.
        QTest::newRow("459") << 459.0 << 3 << (459.0 - 20) / 3 << 7 << 3 * ((459.0 - 20) / 3 / 1.55) + 20;
        QTest::newRow("460") << 460.0 << 3 << 440.0 / 3 << 3 << 440.0 / 3 / 1.55;
        QTest::newRow("250") << 250.0 << 2 << 120.0 << 4 << 2 * (120.0 / 1.55) + 10;
        QTest::newRow("800") << 800.0 << 5 << 152.0 << 7 << 2 * (152.0 / 1.55) + 10;
        // A tile of exactly 180 is still allowed, so one column is enough here.
        QTest::newRow("180 one column") << 180.0 << 1 << 180.0 << 2 << 2 * (180.0 / 1.55) + 10;
        // Without tiles the height is 0, with no gap taken off; columns and tile width depend on
        // the width alone.
        QTest::newRow("no tiles") << 800.0 << 5 << 152.0 << 0 << 0.0;
    }
    void statTiles()
    {
        QFETCH(qreal, width);
        QFETCH(int, columns);
        QFETCH(qreal, tileWidth);
        QFETCH(int, tiles);
        QFETCH(qreal, gridHeight);
        QCOMPARE(InfoSurfaceLayout::statColumns(width), columns);
        QVERIFY(InfoSurfaceLayout::statTile(width).width() <= 180);
        QCOMPARE(InfoSurfaceLayout::statTile(width).width(), tileWidth);
        QCOMPARE(InfoSurfaceLayout::statTile(width).height(), tileWidth / 1.55);
        QCOMPARE(InfoSurfaceLayout::statGridHeight(width, tiles), gridHeight);
    }

    // Eight buttons make 2, 3 and 2 rows, from the 4, 3 and 6 per row that stripLayout expects at
    // these widths.
    void theStripPlacesItsButtonsByTheWidthItIsGiven_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("buttonWidth");
        QTest::addColumn<int>("rows");
        QTest::newRow("459") << 459 << 108.75 << 2;
        QTest::newRow("250") << 250 << 72.0 << 3;
        QTest::newRow("800") << 800 << 120.0 << 2;
    }
    // For 459 the strip is 483 wide and the window 507, which leaves room for the Column's padding
    // too. Each action writes its own number to runs, so the click at the end shows which button
    // reacted and not merely that one did.
    void theStripPlacesItsButtonsByTheWidthItIsGiven()
    {
        QFETCH(int, width);
        QFETCH(qreal, buttonWidth);
        QFETCH(int, rows);
        // The strip's own padding of 12 on each side comes off the width it lays out.
        QVERIFY(_show("InfoActionStrip { id: strip; objectName: 'strip'; width: " + QByteArray::number(width + 24)
                          + "; property int runs: 0\n"
                            "items: [1,2,3,4,5,6,7,8].map(n => ({icon: '\\ue0b0', label: 'Action ' + n, tapAction: () => strip.runs = n}))"
                            " }",
                      width + 48, 400));
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        QQuickItem *strip = _item(QStringLiteral("strip"));
        QCOMPARE(strip->property("buttonWidth").toReal(), buttonWidth);
        QQuickItem *first = _item(QStringLiteral("infoAction:Action 1"));
        QQuickItem *last = _item(QStringLiteral("infoAction:Action 8"));
        QCOMPARE(first->width(), buttonWidth);
        // One row down is a button height plus the gap of 8. The first and last button lie rows -
        // 1 such steps apart, two of them at width 250.
        const qreal rowStep = first->height() + 8;
        QCOMPARE(qRound((last->mapToItem(strip, QPointF()).y() - first->mapToItem(strip, QPointF()).y()) / rowStep), rows - 1);
        // The label below the circle runs the action too.
        QTest::mouseClick(_window.get(), Qt::LeftButton, {},
                          last->mapToScene(QPointF(last->width() / 2, last->height() - 6)).toPoint());
        QCOMPARE(strip->property("runs").toInt(), 8);
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("info-strip-") + QString::fromLatin1(QTest::currentDataTag()));
    }

    void theHeaderShowsABadgeOnlyWhenItsTextIsNotBlank_data()
    {
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("shown");
        QTest::newRow("blank") << QStringLiteral("   ") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("text") << QStringLiteral(" Bot ") << true;
    }
    void theHeaderShowsABadgeOnlyWhenItsTextIsNotBlank()
    {
        QFETCH(QString, badge);
        QFETCH(bool, shown);
        QVERIFY(_show("InfoSurfaceHeader { width: 396; title: 'Design team'; subtitle: '3 members'; avatarKind: AppAvatarKind.Group; "
                      "badgeText: '" + badge.toUtf8() + "' }"));
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        // The item is dereferenced in the rows without a badge too, so the header has to keep it
        // and hide it, not leave it out.
        QCOMPARE(_item(QStringLiteral("infoHeaderBadge"))->isVisible(), shown);
        QCOMPARE(_item(QStringLiteral("infoHeaderTitle"))->property("text").toString(), QStringLiteral("Design team"));
    }

    void onlyATileWithATapActionReactsToTaps()
    {
        // The doubled backslash leaves the icon escapes for QML to read. The two items differ in
        // tapAction, which only messages has.
        QVERIFY(_show("InfoStatsGrid { id: grid; objectName: 'grid'; width: 396; property int taps: 0\n"
                      "property InfoStatItem messages: InfoStatItem { icon: '\\ue0c9'; label: 'Messages'; value: '12'; tapAction: () => grid.taps++ }\n"
                      "property InfoStatItem media: InfoStatItem { icon: '\\ue3f4'; label: 'Media'; value: '3' }\n"
                      "items: [messages, media] }"));
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        QQuickItem *grid = _item(QStringLiteral("grid"));
        QQuickItem *messages = _item(QStringLiteral("infoStat:Messages"));
        QQuickItem *media = _item(QStringLiteral("infoStat:Media"));
        // At 396 two columns would be 193 wide, so there are three of (396 - 20) / 3 = 125.33;
        // both tiles share one row of about 80.9.
        QCOMPARE(grid->height(), InfoSurfaceLayout::statGridHeight(396, 2));
        QVERIFY(messages->property("tappable").toBool());
        QVERIFY(!media->property("tappable").toBool());
        QVERIFY(!media->isEnabled());
        // The tile without an action is clicked first, while the count is still 0, so a tap it
        // passed on would show at once.
        QTest::mouseClick(_window.get(), Qt::LeftButton, {}, media->mapToScene(QPointF(20, 20)).toPoint());
        QCOMPARE(grid->property("taps").toInt(), 0);
        QTest::mouseClick(_window.get(), Qt::LeftButton, {}, messages->mapToScene(QPointF(20, 20)).toPoint());
        QCOMPARE(grid->property("taps").toInt(), 1);
    }

    void allElementsTogether_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void allElementsTogether()
    {
        QFETCH(bool, dark);
        // Switched before _show, so the elements are created under the row's theme. The test asks
        // that they load together and the window appears; their look is left to the saved picture.
        ThemeNotifier::instance().setValue(dark ? ThemeMode::dark : ThemeMode::light);
        // The strip gets a typed InfoActionItem beside plain script objects in one items list and
        // has to take both kinds.
        QVERIFY(_show("InfoSurfaceHeader { width: 396; title: 'Design team'; subtitle: '3 members'; avatarKind: AppAvatarKind.Group; "
                      "badgeText: 'Admin' }\n"
                      "InfoActionStrip { width: 396; property InfoActionItem open: InfoActionItem { icon: '\\ue0b7'; label: 'Open Chat' }\n"
                      "items: [open, {icon: '\\ue7f4', label: 'Notifications'}, {icon: '\\ue8b6', label: 'Search'}, {icon: '\\ue5d4', label: 'More'}] }\n"
                      "InfoSectionCard { width: 396; Text { text: 'Row one'; padding: 16; color: AppTheme.colors.onSurface }"
                      " Rectangle { width: parent.width; height: 1; color: AppTheme.colors.divider }"
                      " Text { text: 'Row two'; padding: 16; color: AppTheme.colors.onSurface } }\n"
                      "InfoStatsGrid { width: 396; items: [{icon: '\\ue0c9', label: 'Messages', value: '12'},"
                      " {icon: '\\ue3f4', label: 'Media', value: '3'}, {icon: '\\ue24d', label: 'Files', value: '0'}] }"));
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        QmlTestSupport::saveScreenshot(_window.get(), QStringLiteral("info-elements-") + QString::fromLatin1(QTest::currentDataTag()));
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included after it.
TALVO_TEST_MAIN(TestInfoSurface)
#include "tst_infosurface.moc"
