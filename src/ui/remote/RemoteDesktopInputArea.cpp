/*
 * Turns pointer, wheel and key events into JSON messages and emits them through inputMessage.
 * Positions are divided by the item's size and clamped to 0..1, so they do not depend on the
 * viewer's pixels. Keys pass through _handleKey, which keeps two records: the modifiers held, read
 * for each key message, and the keys sent down, which focusOutEvent drains to release them.
 */
#include "ui/remote/RemoteDesktopInputArea.h"

#include "ui/remote/RdKeyMap.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// The code of the button an event is about; none for buttons the host has no code for.
std::optional<int> buttonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 3;
    case Qt::MiddleButton: return 2;
    default: return std::nullopt;
    }
}

// The physical key of an event: Linux platforms give the XKB keycode as the native scan code;
// events without one (synthetic, offscreen) fall back to the Qt key.
quint32 physicalUsage(const QKeyEvent *event)
{
    if (event->nativeScanCode() != 0) {
        return RdKeyMap::usageFromXkbKeycode(event->nativeScanCode());
    }
    // Qt gives a digit the same key value on the main row and on the keypad; the keypad flag tells
    // them apart.
    return RdKeyMap::usageFromQtKey(event->key(), event->modifiers().testFlag(Qt::KeypadModifier));
}

} // namespace

RemoteDesktopInputArea::RemoteDesktopInputArea(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemIsFocusScope, false);
    setActiveFocusOnTab(false);
    setAcceptedMouseButtons(Qt::AllButtons);
    setCursor(Qt::ArrowCursor);
}

bool RemoteDesktopInputArea::event(QEvent *event)
{
    // Accepting the override makes Qt deliver the key as an ordinary press instead of firing a
    // matching shortcut, so Ctrl+C, say, reaches keyPressEvent.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QQuickItem::event(event);
}

void RemoteDesktopInputArea::componentComplete()
{
    // The base call comes first: it marks the item complete, which _takeFocusWhenShown tests.
    QQuickItem::componentComplete();
    _takeFocusWhenShown();
}

void RemoteDesktopInputArea::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // Visibility, window and parent can be settled in any order, so each change tries again.
    if (change == ItemVisibleHasChanged || change == ItemSceneChange || change == ItemParentHasChanged) {
        _takeFocusWhenShown();
    }
}

void RemoteDesktopInputArea::_takeFocusWhenShown()
{
    if (isComponentComplete() && isVisible() && window() && !hasActiveFocus()) {
        forceActiveFocus(Qt::OtherFocusReason);
    }
}

void RemoteDesktopInputArea::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    forceActiveFocus(Qt::MouseFocusReason);
    // A button without a code still gives the area the focus, but sends nothing.
    if (const auto code = buttonCode(event->button())) {
        _sendPointer(QStringLiteral("md"), event->position(), code);
    }
}

void RemoteDesktopInputArea::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    // Only drags are reported; movement with no button held sends nothing.
    if (event->buttons() != Qt::NoButton) {
        _sendPointer(QStringLiteral("mm"), event->position(), std::nullopt);
    }
}

void RemoteDesktopInputArea::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (const auto code = buttonCode(event->button())) {
        _sendPointer(QStringLiteral("mu"), event->position(), code);
    }
}

void RemoteDesktopInputArea::wheelEvent(QWheelEvent *event)
{
    event->accept();
    if (width() <= 0 || height() <= 0) {
        return;
    }
    // Only the direction is kept: a delta of 240 gives 1, -15 gives -1, and a purely horizontal
    // scroll is sent as 0.
    const int y = event->angleDelta().y();
    QJsonObject message{{QStringLiteral("t"), QStringLiteral("ms")},
                        {QStringLiteral("x"), std::clamp(event->position().x() / width(), 0.0, 1.0)},
                        {QStringLiteral("y"), std::clamp(event->position().y() / height(), 0.0, 1.0)},
                        {QStringLiteral("dy"), y > 0 ? 1 : (y < 0 ? -1 : 0)}};
    Q_EMIT inputMessage(message);
}

void RemoteDesktopInputArea::_sendPointer(const QString &type, const QPointF &position, std::optional<int> button)
{
    // An area without a size has no relative position, and the division below would be by zero.
    if (width() <= 0 || height() <= 0) {
        return;
    }
    // In an area 800 wide, x = 200 becomes 0.25. A drag can go past the edge while the button is
    // held; x = -40 is then sent as 0.
    QJsonObject message{{QStringLiteral("t"), type},
                        {QStringLiteral("x"), std::clamp(position.x() / width(), 0.0, 1.0)},
                        {QStringLiteral("y"), std::clamp(position.y() / height(), 0.0, 1.0)}};
    if (button) {
        message.insert(QStringLiteral("b"), *button);
    }
    Q_EMIT inputMessage(message);
}

void RemoteDesktopInputArea::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    _handleKey(event, true);
}

void RemoteDesktopInputArea::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
    // A held key repeats as presses; the releases X puts between them would lift it on the host.
    if (event->isAutoRepeat()) {
        return;
    }
    _handleKey(event, false);
}

void RemoteDesktopInputArea::focusOutEvent(QFocusEvent *event)
{
    // The releases go to whatever has the focus now (after Alt+Tab, another window): the host
    // would keep these keys down. Other keys first, while the modifiers still hold.
    const auto held = std::exchange(_heldKeys, {});
    for (auto key = held.rbegin(); key != held.rend(); ++key) {
        if (RdKeyMap::modifierOf(key->usage) == 0) {
            _sendKey(false, key->virtualKey);
        }
    }
    for (auto key = held.rbegin(); key != held.rend(); ++key) {
        if (RdKeyMap::modifierOf(key->usage) != 0) {
            // Removed before sending, so the message carries the modifiers left after this
            // release. With Ctrl, Shift and C pressed in that order, C goes up with both bits,
            // then Shift with Ctrl's bit, then Ctrl with 0.
            _heldModifierKeys.remove(key->usage);
            _sendKey(false, key->virtualKey);
        }
    }
    // Also forgets modifiers that _handleKey recorded but did not send, which are not in the list
    // of held keys.
    _heldModifierKeys.clear();
    QQuickItem::focusOutEvent(event);
}

void RemoteDesktopInputArea::_handleKey(QKeyEvent *event, bool down)
{
    const quint32 usage = physicalUsage(event);
    // Recorded before anything is sent or filtered, so a modifier's own press carries its bit and
    // its release does not.
    if (RdKeyMap::modifierOf(usage) != 0) {
        if (down) {
            _heldModifierKeys.insert(usage);
        } else {
            _heldModifierKeys.remove(usage);
        }
    }
    if (down && !event->isAutoRepeat() && usage == RdKeyMap::usageF11) {
        Q_EMIT fullscreenRequested();
        return;
    }
    const int modifiers = _heldModifiers();
    if (usage == 0 || RdKeyMap::isBlockedSystemShortcut(usage, modifiers)) {
        return;
    }
    const std::optional<int> vk = RdKeyMap::hidToVk(usage);
    if (!vk) {
        return;
    }
    // The old entry goes for a press as well as a release, so a repeating key moves to the end of
    // the list instead of entering it twice, and focusOutEvent releases it once.
    const auto sent =
        std::find_if(_heldKeys.begin(), _heldKeys.end(), [usage](const HeldKey &key) { return key.usage == usage; });
    if (sent != _heldKeys.end()) {
        _heldKeys.erase(sent);
    }
    if (down) {
        _heldKeys.append(HeldKey{usage, *vk});
    }
    _sendKey(down, *vk);
}

// Reads the modifiers at the moment of the call, so callers update _heldModifierKeys first.
void RemoteDesktopInputArea::_sendKey(bool down, int virtualKey)
{
    Q_EMIT inputMessage(QJsonObject{{QStringLiteral("t"), down ? QStringLiteral("kd") : QStringLiteral("ku")},
                                    {QStringLiteral("k"), virtualKey},
                                    {QStringLiteral("m"), _heldModifiers()}});
}

int RemoteDesktopInputArea::_heldModifiers() const
{
    int bits = 0;
    // Computed from the keys rather than kept as bits: when two held keys share a bit, releasing
    // one leaves it set by the other.
    for (const quint32 usage : _heldModifierKeys) {
        bits |= RdKeyMap::modifierOf(usage);
    }
    return bits;
}
