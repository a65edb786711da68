/*
 * Turns input commands into Qt events sent to a window. Commands aimed at an item find it through
 * the caller's resolver, turn a point in it into window coordinates and send the event to the
 * window, not to the item. Qt Quick then picks the receiver, so an item lying on top gets the
 * event as it would from a real pointer. Mouse events go through QTest, wheel and key events
 * straight through sendEvent.
 */
#include "HostInput.h"

#include <QGuiApplication>
#include <QJsonValue>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <stdexcept>

namespace {

// The type differs from what the resolver throws, so a caller can tell unusable input from an
// object that was not found.
[[noreturn]] void rejectInput(const QString &text)
{
    throw std::invalid_argument(text.toStdString());
}

// Never returns a null item: an object of another type and a null result are both refused. The
// reference is only lent, as the item belongs to the scene.
QQuickItem &itemOf(const QJsonObject &command, const HostInput::Resolve &resolve)
{
    QJsonObject named = command;
    // The resolver takes a missing path as a step to `viewModel`, which is no item to point at, so
    // an empty path is put into a copy of the command.
    if (!named.contains(QStringLiteral("path"))) {
        named.insert(QStringLiteral("path"), QString());
    }
    auto *item = qobject_cast<QQuickItem *>(resolve(named));
    if (!item) {
        rejectInput(QStringLiteral("%1 is no item").arg(command.value(QStringLiteral("target")).toString()));
    }
    return *item;
}

// The command's point of the item in the window: x and y in the item, its centre when not given.
QPointF pointIn(const QQuickItem &item, const QJsonObject &command)
{
    // Each coordinate has its own default: in an item of 100 by 40, x 10 alone gives (10, 20). A
    // given 0 counts as given and means the edge.
    const QPointF local(command.value(QStringLiteral("x")).toDouble(item.width() / 2),
                        command.value(QStringLiteral("y")).toDouble(item.height() / 2));
    // Scene coordinates are those of the window, which the events need.
    return item.mapToScene(local);
}

// No button means left; an unknown name is refused, not replaced.
Qt::MouseButton buttonOf(const QJsonObject &command)
{
    const QString name = command.value(QStringLiteral("button")).toString(QStringLiteral("left"));
    if (name == QLatin1String("left")) {
        return Qt::LeftButton;
    }
    if (name == QLatin1String("right")) {
        return Qt::RightButton;
    }
    if (name == QLatin1String("middle")) {
        return Qt::MiddleButton;
    }
    rejectInput(QStringLiteral("unknown button %1").arg(name));
}

QJsonValue mouse(QQuickWindow &window, const QJsonObject &command, const HostInput::Resolve &resolve)
{
    // Worked out before the event is sent, since the program may move or destroy the item in
    // answer to it.
    const QPoint point = pointIn(itemOf(command, resolve), command).toPoint();
    const QString action = command.value(QStringLiteral("action")).toString(QStringLiteral("click"));
    // Read for every action, so an unknown button is refused even for a move, which uses none.
    const Qt::MouseButton button = buttonOf(command);
    if (action == QLatin1String("press")) {
        // Press and release can come as separate commands, so a drag is a press, one or more moves
        // and a release.
        QTest::mousePress(&window, button, {}, point);
    } else if (action == QLatin1String("release")) {
        QTest::mouseRelease(&window, button, {}, point);
    } else if (action == QLatin1String("click")) {
        QTest::mouseClick(&window, button, {}, point);
    } else if (action == QLatin1String("move")) {
        QTest::mouseMove(&window, point);
    } else {
        rejectInput(QStringLiteral("unknown mouse action %1").arg(action));
    }
    const QPoint onScreen = window.mapToGlobal(point);
    return QJsonObject{{QStringLiteral("x"), onScreen.x()}, {QStringLiteral("y"), onScreen.y()}};
}

// Scrolls every Flickable that holds the item until the item's centre is inside it.
void scrollIntoView(QQuickItem &item)
{
    // Goes outwards from the nearest parent. The position is measured anew for each Flickable, so
    // an outer one sees where the inner one has moved the item.
    for (QQuickItem *holder = item.parentItem(); holder; holder = holder->parentItem()) {
        // Compared by class name, as the class has no public header; this also covers types
        // derived from it, such as ListView.
        if (!holder->inherits("QQuickFlickable")) {
            continue;
        }
        auto *content = holder->property("contentItem").value<QQuickItem *>();
        if (!content) {
            continue;
        }
        // Measured in the content item, the same coordinates as `contentY`, so the two can be
        // compared. Only the vertical direction is handled.
        const qreal centre = item.mapToItem(content, QPointF(0, item.height() / 2)).y();
        const qreal top = holder->property("contentY").toReal();
        if (centre >= top && centre <= top + holder->height()) {
            continue;
        }
        // The furthest `contentY` that still fills the view. It is held at 0 when the content is
        // shorter than the view, because std::clamp needs its upper bound not below the lower one.
        const qreal lowest = std::max<qreal>(0, holder->property("contentHeight").toReal() - holder->height());
        // Puts the centre in the middle of the view as far as the ends allow: with a height of 200
        // and 1000 of content, a centre at 500 gives 400, and one at 950 gives 800 instead of 850.
        holder->setProperty("contentY", std::clamp<qreal>(centre - holder->height() / 2, 0, lowest));
    }
}

// A left click at the centre of a shown, enabled item, scrolled into view first; fails where the
// point would land outside the window.
QJsonValue click(QQuickWindow &window, const QJsonObject &command, const HostInput::Resolve &resolve)
{
    QQuickItem &item = itemOf(command, resolve);
    const QString name = command.value(QStringLiteral("target")).toString();
    if (!item.isVisible() || !item.isEnabled()) {
        fail(QStringLiteral("%1 is %2").arg(name, item.isVisible() ? QStringLiteral("disabled") : QStringLiteral("hidden")));
    }
    scrollIntoView(item);
    // Taken after scrolling, which moves the item in the window.
    const QPoint point = item.mapToScene(QPointF(item.width() / 2, item.height() / 2)).toPoint();
    if (!QRect(QPoint(0, 0), window.size()).contains(point)) {
        fail(QStringLiteral("%1 is outside the window").arg(name));
    }
    QTest::mouseClick(&window, Qt::LeftButton, {}, point);
    return true;
}

QJsonValue wheel(QQuickWindow &window, const QJsonObject &command, const HostInput::Resolve &resolve)
{
    const QPointF point = pointIn(itemOf(command, resolve), command);
    const int dy = command.value(QStringLiteral("dy")).toInt();
    // A missing or fractional `dy` reads as 0 and is refused here too.
    if (dy != 1 && dy != -1) {
        rejectInput(QStringLiteral("dy is 1 or -1"));
    }
    // One notch is 120 units of angle. There is no pixel delta and no scroll phase, as with a
    // plain mouse wheel.
    QWheelEvent event(point, window.mapToGlobal(point), QPoint(), QPoint(0, dy * QWheelEvent::DefaultDeltasPerStep),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(&window, &event);
    // sendEvent returns after delivery, so this tells whether something took the scroll.
    return event.isAccepted();
}

void sendKey(QQuickWindow &window, QEvent::Type type, const QJsonObject &command)
{
    const auto keycode = static_cast<quint32>(command.value(QStringLiteral("keycode")).toInt());
    // The keycode goes in as the native scan code; the other native fields are 0. No modifiers are
    // set, and the text is taken from the command, not derived from the key.
    QKeyEvent event(type, command.value(QStringLiteral("key")).toInt(Qt::Key_unknown), Qt::NoModifier, keycode, 0, 0,
                    command.value(QStringLiteral("text")).toString());
    QGuiApplication::sendEvent(&window, &event);
}

QJsonValue key(QQuickWindow &window, const QJsonObject &command, const HostInput::Resolve &resolve)
{
    if (command.contains(QStringLiteral("target"))) {
        // The window passes keys to the item with the active focus, so it has to be moved before
        // the key is sent.
        itemOf(command, resolve).forceActiveFocus(Qt::OtherFocusReason);
    }
    if (command.value(QStringLiteral("keycode")).toInt() <= 0) {
        rejectInput(QStringLiteral("a key needs its X keycode"));
    }
    const QString action = command.value(QStringLiteral("action")).toString(QStringLiteral("click"));
    if (action != QLatin1String("press") && action != QLatin1String("release") && action != QLatin1String("click")) {
        rejectInput(QStringLiteral("unknown key action %1").arg(action));
    }
    // A click passes both conditions and sends a press, then a release; the other two actions pass
    // one each.
    if (action != QLatin1String("release")) {
        sendKey(window, QEvent::KeyPress, command);
    }
    if (action != QLatin1String("press")) {
        sendKey(window, QEvent::KeyRelease, command);
    }
    return true;
}

} // namespace

// Has to name the same commands as `run`, which relies on this check.
bool HostInput::handles(const QString &name)
{
    return name == QLatin1String("close") || name == QLatin1String("mouse") || name == QLatin1String("click") ||
           name == QLatin1String("wheel") || name == QLatin1String("key");
}

// Call it only with a command `handles` accepts: the last branch is not tested, so any other name
// would be taken as a key.
QJsonValue HostInput::run(QQuickWindow &window, const QJsonObject &command, const Resolve &resolve)
{
    const QString name = command.value(QStringLiteral("cmd")).toString();
    if (name == QLatin1String("close")) {
        return window.close();
    }
    if (name == QLatin1String("mouse")) {
        return mouse(window, command, resolve);
    }
    if (name == QLatin1String("click")) {
        return click(window, command, resolve);
    }
    if (name == QLatin1String("wheel")) {
        return wheel(window, command, resolve);
    }
    return key(window, command, resolve);
}
