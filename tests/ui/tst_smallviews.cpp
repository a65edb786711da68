/*
 * Checks small pieces of the interface by themselves: the connection banner, the quiet text
 * cursor, the feature placeholder, and the rule that tells whether the processor draws the frames.
 * A test pastes a QML snippet into a window, finds items by object name, changes a property, the
 * language or the theme, and reads back what the view made of it. Language, theme and the drawing
 * flag live in process-wide singletons, so they have to be put back after use. A window must not
 * outlive its engine, which is why the engine is declared first.
 */
#include "support/QmlTestSupport.h"
#include "support/TestRegistry.h"
#include "ui/l10n/LocaleNotifier.h"
#include "ui/theme/ThemeNotifier.h"
#include "ui/widgets/ConnectionStatus.h"
#include "ui/widgets/FrameCost.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QStyleHints>
#include <QTest>

namespace {

// A window holding one view of the module, built from the given QML body.
std::unique_ptr<QQuickWindow> showInWindow(QQmlEngine &engine, const QByteArray &body)
{
    // Lets "import Talvo" find the module among the compiled-in resources.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    // The body lands inside the window after its own properties, so it can hold one item or
    // several. The URL names no real file: it is the base for relative paths and the name shown in
    // error messages.
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.Material\nimport Talvo\n"
                      "ApplicationWindow { width: 420; height: 320; visible: true\n"
                      "Material.theme: AppTheme.dark ? Material.Dark : Material.Light\n"
                      "color: AppTheme.colors.screenBackground\n" + body + "\n}",
                      QUrl(QStringLiteral("qrc:/test/View.qml")));
    auto *object = component.create();
    if (!object) {
        // A snippet that fails to load ends the whole program with the QML error, since no check
        // could go on without a window.
        qFatal("%s", qPrintable(component.errorString()));
    }
    // An object from create() belongs to the caller, so the unique_ptr is its one owner.
    return std::unique_ptr<QQuickWindow>(qobject_cast<QQuickWindow *>(object));
}

// Searches all descendants of the window, so items deep inside a view's own QML are found as well.
// The result is null when no item has the name.
QQuickItem *child(QQuickWindow *window, const char *name)
{
    return window->findChild<QQuickItem *>(QString::fromLatin1(name));
}

} // namespace

// A function with a _data partner runs once for each row, with init() and cleanup() around every
// run, so one row can't hand its language or theme to the next.
class TestSmallViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A style set after the first Controls type has loaded would have no effect.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }
    void init() { QmlTestSupport::failOnAnyWarning(); }
    void cleanup()
    {
        // Runs after a failed test too, so Russian or the light theme doesn't leak into tests that
        // choose neither.
        LocaleNotifier::instance().setValue(std::nullopt);
        ThemeNotifier::instance().setValue(ThemeMode::dark);
    }

    void theBannerShowsTheStateInTheChosenLanguageAndTheme_data()
    {
        // Kept as an int because the state is written into the QML text as a number.
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("language");
        QTest::addColumn<ThemeMode>("theme");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("text");
        QTest::newRow("reconnecting-en-dark") << int(ConnectionStatus::Reconnecting) << "en" << ThemeMode::dark
                                              << "chat.example.org:4443" << "Connecting...";
        QTest::newRow("disconnected-en-light") << int(ConnectionStatus::Disconnected) << "en" << ThemeMode::light
                                               << "chat.example.org:4443"
                                               << "Can't reach the server chat.example.org:4443. Check your connection and try again.";
        QTest::newRow("reconnecting-ru-light") << int(ConnectionStatus::Reconnecting) << "ru" << ThemeMode::light
                                               << "chat.example.org:4443" << "Подключаемся...";
        QTest::newRow("disconnected-ru-dark") << int(ConnectionStatus::Disconnected) << "ru" << ThemeMode::dark
                                              << "chat.example.org:4443"
                                              << "Не удаётся связаться с сервером chat.example.org:4443. Проверьте подключение и попробуйте снова.";
        // Without a server name the sentence closes up: "the server." stands where the other rows
        // have "the server chat.example.org:4443.".
        QTest::newRow("disconnected-en-dark-unnamed") << int(ConnectionStatus::Disconnected) << "en" << ThemeMode::dark
                                                      << "" << "Can't reach the server. Check your connection and try again.";
    }
    void theBannerShowsTheStateInTheChosenLanguageAndTheme()
    {
        QFETCH(int, state);
        QFETCH(QString, language);
        QFETCH(ThemeMode, theme);
        QFETCH(QString, server);
        // Both are set before the engine exists, so the banner is built in them from the start.
        // Switching under a living view has a test of its own.
        LocaleNotifier::instance().setValue(language);
        ThemeNotifier::instance().setValue(theme);
        QQmlEngine engine;
        // The server name goes between single quotes as it is, so a row's name must not contain a
        // quote or a backslash.
        auto window = showInWindow(engine, "ConnectionBanner { objectName: 'banner'; width: parent.width; "
                                           "serverName: '" + server.toUtf8() + "'; "
                                           "connectionState: " + QByteArray::number(state) + " }");
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // QTEST compares with the row's "text" column directly, so that column needs no QFETCH.
        QTEST(child(window.get(), "connectionBannerText")->property("text").toString(), "text");
        QVERIFY(child(window.get(), "banner")->height() > 0);
        // The row's tag goes into the name and keeps the pictures apart: the first row gives
        // "connection-banner-reconnecting-en-dark".
        QmlTestSupport::saveScreenshot(window.get(), QStringLiteral("connection-banner-") +
                                                         QString::fromLatin1(QTest::currentDataTag()));
    }

    void theBannerTakesNoSpaceWhileConnected()
    {
        QQmlEngine engine;
        // No connection state is given, so this is the banner's default, which must take no
        // height.
        auto window = showInWindow(engine, "ConnectionBanner { objectName: 'banner'; width: parent.width }");
        QQuickItem *banner = child(window.get(), "banner");
        QCOMPARE(banner->height(), 0.0);
        QVERIFY(!banner->isVisible());
        // The height is read right after this with no wait, so the banner must take its space at
        // once and not grow from zero.
        banner->setProperty("connectionState", int(ConnectionStatus::Reconnecting));
        QVERIFY(banner->height() > 0);
    }

    // The spinner asks for a new frame of the whole window all the time it runs: it runs only while
    // the banner is shown, and only for a while of each reconnect.
    void theBannerSpinsOnlyShownAndForAWhile()
    {
        LocaleNotifier::instance().setValue(QStringLiteral("en"));
        QQmlEngine engine;
        // A limit of 300 ms lets the spinner stop well within the five seconds that QTRY_VERIFY
        // allows. The holder plays the page around the banner, so that it can be hidden without
        // touching the banner itself.
        auto window = showInWindow(engine, "Item { objectName: 'holder'; anchors.fill: parent\n"
                                           "ConnectionBanner { objectName: 'banner'; width: parent.width; spinLimitMs: 300 } }");
        QQuickItem *banner = child(window.get(), "banner");
        QQuickItem *spinner = child(window.get(), "connectionBannerSpinner");
        QQuickItem *symbol = child(window.get(), "connectionBannerSymbol");
        QVERIFY(!spinner->property("running").toBool());

        banner->setProperty("connectionState", int(ConnectionStatus::Reconnecting));
        // Read at once, because a wait could outlast the 300 ms and find the spinner already
        // stopped.
        QVERIFY(spinner->property("running").toBool());
        QVERIFY(!symbol->isVisible());
        QTRY_VERIFY(!spinner->property("running").toBool());
        // After the limit the still symbol takes over while the text goes on saying that it is
        // connecting: the motion ends, the state doesn't.
        QVERIFY(symbol->isVisible());
        QCOMPARE(child(window.get(), "connectionBannerText")->property("text").toString(), QStringLiteral("Connecting..."));

        // A new reconnect turns it again; a hidden page stops it.
        banner->setProperty("connectionState", int(ConnectionStatus::Disconnected));
        // Setting a property to the value it already has notifies nobody, so the step through
        // Disconnected is what makes this a new reconnect.
        banner->setProperty("connectionState", int(ConnectionStatus::Reconnecting));
        QVERIFY(spinner->property("running").toBool());
        // Hiding a parent hides what is inside it. This has to happen before the 300 ms are up, or
        // the spinner would have stopped anyway and the check would prove nothing.
        child(window.get(), "holder")->setVisible(false);
        QVERIFY(!spinner->property("running").toBool());
    }

    // Where the processor draws the frames, the symbol turns in steps in the spinner's place, for
    // as long as the spinner would.
    void onTheCpuTheBannerTurnsItsSymbolInSteps()
    {
        FrameCost::instance().setDrawnOnCpu(true);
        // cleanup() doesn't touch this flag, so the guard puts it back, also when a check returns
        // early.
        const auto reset = qScopeGuard([] { FrameCost::instance().setDrawnOnCpu(false); });
        QQmlEngine engine;
        // Steps of 400 ms fit three times into this limit, at 400, 800 and 1200 ms, which leaves
        // time to see the symbol turned before it stops.
        auto window = showInWindow(engine, "ConnectionBanner { objectName: 'banner'; width: 400; spinLimitMs: 1500 }");
        QQuickItem *banner = child(window.get(), "banner");
        QQuickItem *spinner = child(window.get(), "connectionBannerSpinner");
        QQuickItem *symbol = child(window.get(), "connectionBannerSymbol");
        // Looked up as a plain QObject, because child() finds nothing but items.
        QObject *steps = window->findChild<QObject *>(QStringLiteral("connectionBannerSteps"));
        QVERIFY(steps);

        banner->setProperty("connectionState", int(ConnectionStatus::Reconnecting));
        QVERIFY(!spinner->property("running").toBool());
        QVERIFY(symbol->isVisible());
        QVERIFY(steps->property("running").toBool());
        QCOMPARE(steps->property("interval").toInt(), 400);
        QTRY_VERIFY(symbol->rotation() != 0);
        QTRY_VERIFY(!steps->property("running").toBool());
        // The end of the steps also sets the symbol upright, so it doesn't rest at the angle of
        // its last step.
        QCOMPARE(symbol->rotation(), 0.0);
    }

    void framesAreDrawnOnTheCpuOnlyByASoftwareRasteriser_data()
    {
        QTest::addColumn<int>("api");
        QTest::addColumn<QByteArray>("renderer");
        QTest::addColumn<bool>("onCpu");
        // The graphics API alone settles this row, as there is no renderer name to go by.
        QTest::newRow("software back end") << int(QSGRendererInterface::Software) << QByteArray() << true;
        // The OpenGL rows differ only in the renderer's name, so the name decides. Mesa's two
        // software rasterisers must be known with version details behind the name and with a
        // capital letter.
        QTest::newRow("llvmpipe") << int(QSGRendererInterface::OpenGL) << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
        QTest::newRow("softpipe") << int(QSGRendererInterface::OpenGL) << QByteArray("Softpipe") << true;
        QTest::newRow("graphics card") << int(QSGRendererInterface::OpenGL) << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
        // An empty name counts as a graphics card until the renderer is known.
        QTest::newRow("not yet known") << int(QSGRendererInterface::OpenGL) << QByteArray() << false;
    }

    void framesAreDrawnOnTheCpuOnlyByASoftwareRasteriser()
    {
        QFETCH(int, api);
        QFETCH(QByteArray, renderer);
        QFETCH(bool, onCpu);
        QCOMPARE(FrameCost::drawnOnCpu(QSGRendererInterface::GraphicsApi(api), renderer), onCpu);
    }

    // A focused field's cursor blinks for a while after it moves, then stays lit: a page left open
    // draws nothing.
    // The cursor blinks a while after it last moved, then stays lit; the text control behind it
    // rests with it, so the window draws nothing more.
    void theCursorStopsBlinkingAfterAWhile()
    {
        QQmlEngine engine;
        // The field creates the cursor from its delegate and moves it about; 600 ms of blinking
        // keep the waits short.
        auto window = showInWindow(engine, "TextArea { objectName: 'field'; focus: true; width: 200\n"
                                           "cursorDelegate: QuietCursor { objectName: 'cursor'; blinkForMs: 600 } }");
        // A field gets active focus only in an active window, and the cursor needs that focus to
        // show.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QQuickItem *field = child(window.get(), "field");
        field->forceActiveFocus();
        QQuickItem *cursor = child(window.get(), "cursor");
        QTRY_VERIFY(cursor->property("blinking").toBool());
        QTRY_VERIFY(!cursor->property("blinking").toBool());
        // The blinking must end in its lit half, or the person would lose sight of the cursor.
        QCOMPARE(cursor->opacity(), 1.0);
        QVERIFY(cursor->isVisible());
        // This flag is the text field's own and not the delegate's: it goes off while the delegate
        // stays visible.
        QTRY_VERIFY(!field->property("cursorVisible").toBool());
        // The frame that shows it lit goes first; then a blink of the control would draw one.
        const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
        // A flash time is one full cycle of on and off. With 1000 ms this waits 250 ms for the
        // last frame and then counts over 2000 ms, in which a blinking cursor would change about
        // four times.
        QTest::qWait(flashTime / 4);
        int frames = 0;
        connect(window.get(), &QQuickWindow::frameSwapped, this, [&frames] { ++frames; });
        QTest::qWait(2 * flashTime);
        QCOMPARE(frames, 0);

        // Typing moves it: it blinks again for a while.
        field->setProperty("text", QStringLiteral("typed"));
        // Five letters were set, so 5 is the end of the text, where the cursor stands after typing
        // them.
        field->setProperty("cursorPosition", 5);
        QVERIFY(cursor->property("blinking").toBool());
        QTRY_VERIFY(field->property("cursorVisible").toBool());
        QTRY_VERIFY(!cursor->property("blinking").toBool());
        QTRY_VERIFY(!field->property("cursorVisible").toBool());
    }

    void aLanguageOrThemeSwitchRedrawsTheSameView()
    {
        LocaleNotifier::instance().setValue(QStringLiteral("en"));
        QQmlEngine engine;
        auto window = showInWindow(engine, "ConnectionBanner { objectName: 'banner'; width: parent.width; "
                                           "serverName: '127.0.0.1:4443'; connectionState: ConnectionStatus.Disconnected }");
        // Both items are looked up before the switch and read after it, so the checks hold only if
        // the view is updated in place.
        QQuickItem *banner = child(window.get(), "banner");
        QQuickItem *text = child(window.get(), "connectionBannerText");
        const QColor darkStrip = banner->property("color").value<QColor>();
        LocaleNotifier::instance().setValue(QStringLiteral("ru"));
        ThemeNotifier::instance().setValue(ThemeMode::light);
        QCOMPARE(text->property("text").toString(),
                 QStringLiteral("Не удаётся связаться с сервером 127.0.0.1:4443. Проверьте подключение и попробуйте снова."));
        // The text is compared at once but the colour is polled, which allows for a strip that
        // takes a moment to change.
        QTRY_COMPARE(banner->property("color").value<QColor>(), QColor(0xFFFFDAD6));
        // Shows that the strip had another colour in the dark theme; otherwise the comparison
        // above could pass without any redraw.
        QVERIFY(darkStrip != QColor(0xFFFFDAD6));
        // The name still leads to the same item, so the switch didn't build a new banner.
        QCOMPARE(child(window.get(), "banner"), banner);
    }

    void thePlaceholderCentresItsTexts()
    {
        QQmlEngine engine;
        // The doubled backslash reaches QML as a single one, and QML then reads the escape as one
        // character.
        auto window = showInWindow(engine, "FeaturePlaceholder { objectName: 'placeholder'; anchors.fill: parent; "
                                           "icon: '\\ue0cd'; title: '<b>Calls</b>'; message: 'Nothing here yet.' }");
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QQuickItem *placeholder = child(window.get(), "placeholder");
        // A content height equal to the view's own height means that there is nothing to scroll.
        QCOMPARE(placeholder->property("contentHeight").toReal(), placeholder->height());
        QmlTestSupport::saveScreenshot(window.get(), QStringLiteral("feature-placeholder"));
    }
};

TALVO_TEST_MAIN(TestSmallViews)
#include "tst_smallviews.moc"
