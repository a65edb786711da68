/*
 * Checks how an input area turns mouse, wheel, key and focus events into JSON messages. Each table
 * row is a script of short text steps; _run() turns a step into Qt events for the window, which
 * passes them to the area, while a signal spy collects what the area emits. The messages are then
 * compared as one ordered list, along with the number of fullscreen requests. Since the area's
 * output depends on which keys and buttons are already held, init() builds a new window and area
 * for each row.
 */
#include "support/TestRegistry.h"
#include "ui/remote/RemoteDesktopInputArea.h"

#include <QFocusEvent>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

namespace {

// X keycodes (evdev + 8) of the keys the table uses.
constexpr int xA = 38;
// Worked through: evdev numbers the C key 46, and 46 + 8 = 54.
constexpr int xC = 54;
constexpr int xE = 26;
constexpr int xTab = 23;
constexpr int xEscape = 9;
constexpr int xF4 = 70;
constexpr int xF11 = 95;
constexpr int xDelete = 119;
constexpr int xKeypad5 = 84;
constexpr int xLeftCtrl = 37;
constexpr int xLeftShift = 50;
constexpr int xLeftAlt = 64;
constexpr int xLeftMeta = 133;
// What a Russian layout gives for the A key: the Cyrillic letter ef.
constexpr int cyrillicEf = 0x0424;

// One step of a table row: "press left 200 150", "release right 10 10", "move 500 -20",
// "wheel 200 150 -120", "down <keycode>", "up <keycode>", "repeat <keycode>" (an X repeat: a
// repeated release and press), "qt <Qt key> [keypad]" (a key click without a scan code),
// "russianA" (the physical A key under a Russian layout), "blur" (another item takes the focus, then
// the area again), "deactivate" (another window takes the focus).
struct Step
{
    // The verb comes first and its operands follow, so indexes count the verb too: in "press left
    // 200 150" number(2) is 200, while in "down 38" number(1) is 38.
    QStringList words;
    int number(int index) const { return words.at(index).toInt(); }
};

// Any name other than left and right means the middle button.
Qt::MouseButton buttonNamed(const QString &name)
{
    if (name == QLatin1String("left")) {
        return Qt::LeftButton;
    }
    return name == QLatin1String("right") ? Qt::RightButton : Qt::MiddleButton;
}

// Carries a native scan code, which QTest's own key functions do not let a test give. The
// modifiers stay empty even in chords, so the mask expected in the messages has to come from the
// keys the area has seen go down.
void sendKey(QQuickWindow *window, QEvent::Type type, int key, int scanCode, const QString &text = {},
             bool autoRepeat = false)
{
    QKeyEvent event(type, key, Qt::NoModifier, quint32(scanCode), 0, 0, text, autoRepeat);
    QCoreApplication::sendEvent(window, &event);
}

} // namespace

class TestRdInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        _window = std::make_unique<QQuickWindow>();
        // Window and area share this size, which makes the expected fractions easy to work out: x
        // 200 of 400 and y 150 of 300 are both 0.5.
        _window->resize(400, 300);
        // Exists so that the "blur" step has another item in the same window to give the focus to.
        _other = new QQuickItem(_window->contentItem());
        _area = new RemoteDesktopInputArea();
        _area->setSize(QSizeF(400, 300));
        // Two parents with two roles: the QObject parent owns and deletes the area, the parent
        // item places it in the scene. Setting the parent item alone would not pass ownership.
        _area->setParent(_window.get());
        _area->setParentItem(_window->contentItem());
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        // Active focus and key delivery depend on the window being active, so each test starts
        // only once it is.
        _window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    }
    void cleanup()
    {
        // Deletes both items with the window; their raw pointers are not used again until init()
        // has set them anew.
        _window.reset();
    }

    // init() gives the area no focus itself, so having it here means the area asked for it.
    void theAreaTakesTheFocusWhenShown() { QVERIFY(_area->hasActiveFocus()); }

    // Positions are fractions of the area, and b is 1 for left, 2 for middle, 3 for right. The
    // mask m adds 1 for Ctrl, 2 for Shift and 4 for Alt, as it stands after the event: Ctrl going
    // down carries 1, Ctrl going up carries 0.
    void inputBecomesTheHostsMessages_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("fullscreenRequests");

        const QString ctrl = QString::number(xLeftCtrl);
        QTest::newRow("centre click") << QStringList{"press left 200 150", "release left 200 150"}
                                      << QStringList{R"({"t":"md","x":0.5,"y":0.5,"b":1})",
                                                     R"({"t":"mu","x":0.5,"y":0.5,"b":1})"}
                                      << 0;
        // Positions outside are held to the range 0 to 1: 500 of 400 gives x 1, -20 gives y 0, -30
        // gives x 0 and 400 of 300 gives y 1. The drag goes on outside the area while the button
        // is held.
        QTest::newRow("drag outside clamped")
            << QStringList{"press left 100 75", "move 500 -20", "move -30 400", "release left -30 400"}
            << QStringList{R"({"t":"md","x":0.25,"y":0.25,"b":1})", R"({"t":"mm","x":1,"y":0})",
                           R"({"t":"mm","x":0,"y":1})", R"({"t":"mu","x":0,"y":1,"b":1})"}
            << 0;
        // Each button gets its own press and release, even when the other is already down.
        QTest::newRow("right pressed while left held")
            << QStringList{"press left 200 150", "press right 200 150", "release right 200 150", "release left 200 150"}
            << QStringList{R"({"t":"md","x":0.5,"y":0.5,"b":1})", R"({"t":"md","x":0.5,"y":0.5,"b":3})",
                           R"({"t":"mu","x":0.5,"y":0.5,"b":3})", R"({"t":"mu","x":0.5,"y":0.5,"b":1})"}
            << 0;
        QTest::newRow("middle button") << QStringList{"press middle 100 75", "release middle 100 75"}
                                       << QStringList{R"({"t":"md","x":0.25,"y":0.25,"b":2})",
                                                      R"({"t":"mu","x":0.25,"y":0.25,"b":2})"}
                                       << 0;
        QTest::newRow("moves without a button") << QStringList{"move 100 100", "move 300 200"} << QStringList{} << 0;
        // A delta of 120 becomes 1 with its sign kept, and a delta of 0 is still sent.
        QTest::newRow("wheel both ways")
            << QStringList{"wheel 200 150 -120", "wheel 200 150 120", "wheel 200 150 0"}
            << QStringList{R"({"t":"ms","x":0.5,"y":0.5,"dy":-1})", R"({"t":"ms","x":0.5,"y":0.5,"dy":1})",
                           R"({"t":"ms","x":0.5,"y":0.5,"dy":0})"}
            << 0;
        QTest::newRow("ctrl+c by keycodes")
            << QStringList{"down " + ctrl, QStringLiteral("down %1").arg(xC), QStringLiteral("up %1").arg(xC), "up " + ctrl}
            << QStringList{R"({"t":"kd","k":162,"m":1})", R"({"t":"kd","k":67,"m":1})", R"({"t":"ku","k":67,"m":1})",
                           R"({"t":"ku","k":162,"m":0})"}
            << 0;
        // Presses the keys in order and releases them in reverse, as a hand does: {64, 23} gives
        // down 64, down 23, up 23, up 64. The list is taken by value because it is reversed in
        // place.
        const auto chord = [](QList<int> keys) {
            QStringList steps;
            for (const int key : keys) {
                steps << QStringLiteral("down %1").arg(key);
            }
            std::reverse(keys.begin(), keys.end());
            for (const int key : keys) {
                steps << QStringLiteral("up %1").arg(key);
            }
            return steps;
        };
        // In this chord and the next, only Alt reaches the host; the second key is held back on
        // both press and release, so the host never gets a release without its press.
        QTest::newRow("alt+tab") << chord({xLeftAlt, xTab})
                                 << QStringList{R"({"t":"kd","k":164,"m":4})", R"({"t":"ku","k":164,"m":0})"} << 0;
        QTest::newRow("alt+f4") << chord({xLeftAlt, xF4})
                                << QStringList{R"({"t":"kd","k":164,"m":4})", R"({"t":"ku","k":164,"m":0})"} << 0;
        // The mask grows and shrinks with the modifiers, 1, 3, 1, 0, while Escape itself leaves no
        // message.
        QTest::newRow("ctrl+shift+escape")
            << chord({xLeftCtrl, xLeftShift, xEscape})
            << QStringList{R"({"t":"kd","k":162,"m":1})", R"({"t":"kd","k":160,"m":3})", R"({"t":"ku","k":160,"m":1})",
                           R"({"t":"ku","k":162,"m":0})"}
            << 0;
        // Here the mask runs 1, 5, 1, 0, with Ctrl as 1 and Alt as 4; Delete is held back.
        QTest::newRow("ctrl+alt+delete")
            << chord({xLeftCtrl, xLeftAlt, xDelete})
            << QStringList{R"({"t":"kd","k":162,"m":1})", R"({"t":"kd","k":164,"m":5})", R"({"t":"ku","k":164,"m":1})",
                           R"({"t":"ku","k":162,"m":0})"}
            << 0;
        // Neither the Windows key nor a letter pressed while it is held is sent.
        QTest::newRow("windows key with a letter") << chord({xLeftMeta, xE}) << QStringList{} << 0;
        QTest::newRow("alt alone") << chord({xLeftAlt})
                                   << QStringList{R"({"t":"kd","k":164,"m":4})", R"({"t":"ku","k":164,"m":0})"} << 0;
        // The press asks for fullscreen instead of being sent, but the release still goes out.
        QTest::newRow("f11") << chord({xF11}) << QStringList{R"({"t":"ku","k":122,"m":0})"} << 1;
        // Only the first press asks for fullscreen. The repeated press is sent as an ordinary key
        // down, so holding the key does not ask again.
        QTest::newRow("f11 held repeats")
            << QStringList{QStringLiteral("down %1").arg(xF11), QStringLiteral("repeat %1").arg(xF11),
                           QStringLiteral("up %1").arg(xF11)}
            << QStringList{R"({"t":"kd","k":122,"m":0})", R"({"t":"ku","k":122,"m":0})"} << 1;
        // Repeated presses pass through and repeated releases are dropped: one press and two
        // repeats give three downs, then the real release gives the one up.
        QTest::newRow("a held key repeats")
            << QStringList{QStringLiteral("down %1").arg(xA), QStringLiteral("repeat %1").arg(xA),
                           QStringLiteral("repeat %1").arg(xA), QStringLiteral("up %1").arg(xA)}
            << QStringList{R"({"t":"kd","k":65,"m":0})", R"({"t":"kd","k":65,"m":0})", R"({"t":"kd","k":65,"m":0})",
                           R"({"t":"ku","k":65,"m":0})"}
            << 0;
        QTest::newRow("keypad key") << chord({xKeypad5}) << QStringList{} << 0;
        // With no scan code to go by, the keypad modifier is what sets this 5 apart from the one
        // in the digit row.
        QTest::newRow("keypad key without a scan code") << QStringList{"qt 53 keypad"} << QStringList{} << 0;
        // Without a scan code the Qt key decides, here 65 for the letter A.
        QTest::newRow("letter without a scan code")
            << QStringList{"qt 65"} << QStringList{R"({"t":"kd","k":65,"m":0})", R"({"t":"ku","k":65,"m":0})"} << 0;
        // The scan code wins over the Qt key, so the host gets the key's position, not the
        // Cyrillic letter.
        QTest::newRow("physical A under a Russian layout")
            << QStringList{"russianA"} << QStringList{R"({"t":"kd","k":65,"m":0})", R"({"t":"ku","k":65,"m":0})"} << 0;
        // The script never lets Ctrl go, so the release comes from the focus loss. C afterwards
        // carries mask 0, which shows that the held state was cleared as well.
        QTest::newRow("focus loss releases held modifiers")
            << QStringList{"down " + ctrl, "blur", QStringLiteral("down %1").arg(xC)}
            << QStringList{R"({"t":"kd","k":162,"m":1})", R"({"t":"ku","k":162,"m":0})", R"({"t":"kd","k":67,"m":0})"}
            << 0;
        QTest::newRow("alt+tab to another window releases alt")
            << QStringList{QStringLiteral("down %1").arg(xLeftAlt), QStringLiteral("down %1").arg(xTab), "deactivate"}
            << QStringList{R"({"t":"kd","k":164,"m":4})", R"({"t":"ku","k":164,"m":0})"} << 0;
        // A is released while Shift still counts, so its mask is 2, and Shift follows with 0. C
        // was already up and gets no second release, and the second blur finds nothing held and
        // sends nothing.
        QTest::newRow("focus loss releases keys, then modifiers")
            << QStringList{QStringLiteral("down %1").arg(xLeftShift), QStringLiteral("down %1").arg(xA),
                           QStringLiteral("down %1").arg(xC), QStringLiteral("up %1").arg(xC), "blur", "blur"}
            << QStringList{R"({"t":"kd","k":160,"m":2})", R"({"t":"kd","k":65,"m":2})", R"({"t":"kd","k":67,"m":2})",
                           R"({"t":"ku","k":67,"m":2})", R"({"t":"ku","k":65,"m":2})", R"({"t":"ku","k":160,"m":0})"}
            << 0;
    }
    void inputBecomesTheHostsMessages()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        QFETCH(int, fullscreenRequests);

        // The spies start after init(), so whatever was emitted while the window was shown does
        // not count.
        QSignalSpy messages(_area, &RemoteDesktopInputArea::inputMessage);
        QSignalSpy fullscreen(_area, &RemoteDesktopInputArea::fullscreenRequested);
        for (const QString &text : steps) {
            _run(Step{text.split(QLatin1Char(' '))});
        }

        // Both sides go through the same compact JSON writer, so the order of fields and the
        // spelling of numbers in the table cannot cause a mismatch.
        QStringList sent;
        for (const QList<QVariant> &arguments : messages) {
            sent << QString::fromUtf8(QJsonDocument(arguments.at(0).toJsonObject()).toJson(QJsonDocument::Compact));
        }
        QStringList wanted;
        for (const QString &text : expected) {
            wanted << QString::fromUtf8(QJsonDocument::fromJson(text.toUtf8()).toJson(QJsonDocument::Compact));
        }
        QCOMPARE(sent, wanted);
        QCOMPARE(fullscreen.size(), fullscreenRequests);
    }

    void everyKeyEventAndShortcutOverrideIsTaken()
    {
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_C, Qt::ControlModifier);
        // Key events start out accepted, so it is cleared first; otherwise the check below would
        // pass with nobody handling the event. An accepted override makes Qt deliver the
        // combination as a key press and not as a shortcut.
        override.ignore();
        QCoreApplication::sendEvent(_window.get(), &override);
        QVERIFY(override.isAccepted());

        QKeyEvent unknown(QEvent::KeyPress, Qt::Key_F20, Qt::NoModifier);
        unknown.ignore();
        QCoreApplication::sendEvent(_window.get(), &unknown);
        QVERIFY(unknown.isAccepted());
    }

private:
    // Runs one step synchronously, so its messages are recorded before the next step begins.
    void _run(const Step &step)
    {
        const QString &verb = step.words.first();
        if (verb == QLatin1String("press")) {
            QTest::mousePress(_window.get(), buttonNamed(step.words.at(1)), {}, QPoint(step.number(2), step.number(3)));
        } else if (verb == QLatin1String("release")) {
            QTest::mouseRelease(_window.get(), buttonNamed(step.words.at(1)), {}, QPoint(step.number(2), step.number(3)));
        } else if (verb == QLatin1String("move")) {
            QTest::mouseMove(_window.get(), QPoint(step.number(1), step.number(2)));
        } else if (verb == QLatin1String("wheel")) {
            const QPointF at(step.number(1), step.number(2));
            // The pixel delta is left empty, so the angle delta is all the area can read the
            // scroll from.
            QWheelEvent wheel(at, _window->mapToGlobal(at), QPoint(), QPoint(0, step.number(3)), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(_window.get(), &wheel);
        } else if (verb == QLatin1String("down")) {
            // Qt key 0 leaves the scan code as the only thing that identifies the key.
            sendKey(_window.get(), QEvent::KeyPress, 0, step.number(1));
        } else if (verb == QLatin1String("up")) {
            sendKey(_window.get(), QEvent::KeyRelease, 0, step.number(1));
        } else if (verb == QLatin1String("repeat")) {
            sendKey(_window.get(), QEvent::KeyRelease, 0, step.number(1), {}, true);
            sendKey(_window.get(), QEvent::KeyPress, 0, step.number(1), {}, true);
        } else if (verb == QLatin1String("qt")) {
            const Qt::KeyboardModifiers modifiers = step.words.size() > 2 ? Qt::KeypadModifier : Qt::NoModifier;
            QTest::keyClick(_window.get(), Qt::Key(step.number(1)), modifiers);
        } else if (verb == QLatin1String("russianA")) {
            sendKey(_window.get(), QEvent::KeyPress, cyrillicEf, xA, QStringLiteral("ф"));
            sendKey(_window.get(), QEvent::KeyRelease, cyrillicEf, xA, QStringLiteral("ф"));
        } else if (verb == QLatin1String("deactivate")) {
            // The focus-out event is sent by hand, which spares the test a second window and the
            // window manager's timing. Focus is not given back, so this step belongs at the end of
            // a row.
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QCoreApplication::sendEvent(_window.get(), &out);
            QVERIFY(!_area->hasActiveFocus());
        } else if (verb == QLatin1String("blur")) {
            _other->forceActiveFocus();
            QVERIFY(!_area->hasActiveFocus());
            // Focus returns to the area so that later steps in the row still reach it.
            _area->forceActiveFocus();
        } else {
            // A misspelt verb fails the row instead of being skipped, which could let a row that
            // expects no messages pass.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + verb));
        }
    }

    std::unique_ptr<QQuickWindow> _window;
    QQuickItem *_other = nullptr;
    RemoteDesktopInputArea *_area = nullptr;
};

TALVO_TEST_MAIN(TestRdInput)

#include "tst_rdinput.moc"
