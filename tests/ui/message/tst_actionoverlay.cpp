/*
 * Drives the message action overlay with key presses and mouse clicks in a shown window and checks
 * what its task returns. init() builds a new engine, window and host item before a test row, and
 * cleanup() takes them down again. A test starts showMessageActionOverlay(), gives the overlay
 * time to open, sends one input and then runs the task to its end with TestAsync::run(). The task
 * has to be started before the input, so that the overlay is there to receive it.
 */
#include "support/QmlTestSupport.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/message/MessageActionOverlay.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

namespace {

constexpr int windowWidth = 400;
constexpr int windowHeight = 760;

} // namespace

class TestActionOverlay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }

    void init()
    {
        // Called first so that it covers the QML loaded below.
        QmlTestSupport::failOnAnyWarning();
        _engine = std::make_unique<QQmlEngine>();
        _engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(_engine.get());
        component.setData("import QtQuick\nRectangle { color: '#D1E8D5'; anchors.fill: parent }", QUrl());
        _window = std::make_unique<QQuickWindow>();
        _window->resize(windowWidth, windowHeight);
        _host.reset(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY(_host);
        // The host has no parent when it is created; anchors.fill takes effect once the window's
        // content item becomes its parent.
        _host->setParentItem(_window->contentItem());
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    void cleanup()
    {
        // The host goes first, while its window and the engine that made it still exist; the
        // engine goes last.
        _host.reset();
        _window.reset();
        _engine.reset();
    }

    void picksActionReactionOrNothing_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("reaction");
        // An action of -1 with an empty reaction stands for a result without a value: closing the
        // overlay, or a tap on the preview bubble, picks nothing.
        QTest::newRow("escape") << "escape" << -1 << "";
        QTest::newRow("background") << "background" << -1 << "";
        QTest::newRow("bubble copy") << "bubble" << -1 << "";
        QTest::newRow("first emoji") << "emoji" << -1 << QStringLiteral("\U0001F44D");
        QTest::newRow("delete tile") << "delete" << int(MessageAction::Delete) << "";
    }
    void picksActionReactionOrNothing()
    {
        QFETCH(QString, gesture);
        QFETCH(int, action);
        QFETCH(QString, reaction);
        const auto actions = buildMessageActions({.canCopy = true}, MessageTextLanguage::english); // 5 entries
        const MessageBubbleData bubble(MessageBubbleData::Fields{.text = QStringLiteral("Hello there"),
                                                                 .timeLabel = QStringLiteral("10:00"),
                                                                 .isPending = true,
                                                                 .gestures = MessageBubbleGesture::Tap});
        auto task = showMessageActionOverlay(_host.get(), actions, bubble);
        // Taps land where the overlay's parts stand once its opening animation has ended.
        QTRY_VERIFY_WITH_TIMEOUT(_overlayOpened(), 10000);

        // Menu: 5 tiles of 48 plus 8, bottom edge 8 above the window's; preview area from 42.
        const int menuTop = windowHeight - 8 - (5 * 48 + 8);
        // menuTop is 760 - 8 - 248 = 504, so the background tap at y 494 falls just above the
        // menu.
        if (gesture == QLatin1String("escape")) {
            QTest::keyClick(_window.get(), Qt::Key_Escape);
        } else if (gesture == QLatin1String("background")) {
            QTest::mouseClick(_window.get(), Qt::LeftButton, {}, QPoint(10, menuTop - 10));
        } else if (gesture == QLatin1String("bubble")) {
            QTest::mouseClick(_window.get(), Qt::LeftButton, {}, QPoint(40, 60));
        } else if (gesture == QLatin1String("emoji")) {
            const int barWidth = 7 * 40 + 12;
            // The bar is 292 wide and centred, so it starts at x 54; 6 of padding and half of a 40
            // wide cell give x 80 for the first emoji.
            QTest::mouseClick(_window.get(), Qt::LeftButton, {}, QPoint((windowWidth - barWidth) / 2 + 6 + 20, 8 + 26));
        } else {
            // The middle of the fifth tile: 504 + 4 + 4 * 48 + 24 = 724.
            QTest::mouseClick(_window.get(), Qt::LeftButton, {}, QPoint(windowWidth / 2, menuTop + 4 + 4 * 48 + 24));
        }
        const auto result = TestAsync::run(std::move(task));
        if (action < 0 && reaction.isEmpty()) {
            QVERIFY(!result);
        } else {
            QVERIFY(result);
            QCOMPARE(result->action().has_value(), action >= 0);
            if (action >= 0) {
                QCOMPARE(int(*result->action()), action);
            }
            QCOMPARE(result->reaction().value_or(QString()), reaction);
        }
        // The overlay is gone.
        QCOMPARE(_window->contentItem()->childItems().size(), 1);
    }

    void screenshot_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("russian");
        QTest::newRow("light-en") << false << false;
        QTest::newRow("dark-ru") << true << true;
    }
    void screenshot()
    {
        QFETCH(bool, dark);
        QFETCH(bool, russian);
        QQmlComponent styleComponent(_engine.get());
        styleComponent.setData("import Talvo.Message\nMessageStyle {}", QUrl());
        std::unique_ptr<QObject> style(styleComponent.create());
        style->setProperty("isDark", dark);
        QQmlComponent textsComponent(_engine.get());
        textsComponent.setData("import Talvo.Message\nMessageTexts {}", QUrl());
        std::unique_ptr<QObject> texts(textsComponent.create());
        texts->setProperty("russian", russian);
        const auto language = russian ? MessageTextLanguage::russian : MessageTextLanguage::english;
        const auto actions = buildMessageActions({.canCopy = true, .canForward = true, .canNote = true,
                                                  .canTask = true},
                                                 language);
        const MessageBubbleData bubble(MessageBubbleData::Fields{
            .text = QStringLiteral("Shall we move the meeting to Thursday afternoon?"),
            .timeLabel = QStringLiteral("10:00"),
            .reactions = {LocalReactionSummary({.emoji = QStringLiteral("\U0001F44D"), .count = 1})}});
        // style and texts are handed over as raw pointers, so they are declared before the task
        // and outlive it.
        auto task = showMessageActionOverlay(_host.get(), actions, bubble, {.style = style.get(), .texts = texts.get()});
        QTest::qWait(250);
        QmlTestSupport::saveScreenshot(_window.get(),
                                       QStringLiteral("action-overlay-") + QString::fromLatin1(QTest::currentDataTag()));
        // Escape ends the task without a choice, hence the empty result.
        QTest::keyClick(_window.get(), Qt::Key_Escape);
        QVERIFY(!TestAsync::run(std::move(task)));
    }

private:
    std::unique_ptr<QQmlEngine> _engine;
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<QQuickItem> _host;

    bool _overlayOpened() const { return _openedBelow(_window->contentItem()); }

    // Walks the item tree depth first and looks for a child with a progress property, which is at
    // 1.0 or more once the overlay has opened. property() yields an invalid QVariant for items
    // without one, such as the plain host, and the search goes on below them. As long as no
    // overlay is found the answer is false, which lets the caller keep polling.
    static bool _openedBelow(const QQuickItem *item)
    {
        for (const QQuickItem *child : item->childItems()) {
            if (const QVariant progress = child->property("progress"); progress.isValid()) {
                return progress.toReal() >= 1.0;
            }
            if (_openedBelow(child)) {
                return true;
            }
        }
        return false;
    }
};

TALVO_TEST_MAIN(TestActionOverlay)
#include "tst_actionoverlay.moc"
