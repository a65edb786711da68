#pragma once

#include <QJsonObject>
#include <QList>
#include <QQuickItem>
#include <QSet>
#include <QtQml/qqmlregistration.h>

// The viewer's video area as input: turns pointer, wheel and key events over it into the host's
// input messages ("md", "mm", "mu", "ms", "kd", "ku"), with coordinates relative to the area and
// keys as virtual-key codes of the physical key (RdKeyMap). It takes the focus when shown and
// accepts every key event and shortcut override, so no key of the viewer reaches other controls
// while it has the focus. F11 pressed asks for full screen instead of being sent.
//
// Modifier bits come from the modifier keys the area saw go down and not up. Losing the focus
// (another window activated, say by Alt+Tab) sends "ku" for every key sent down and not yet up,
// since their releases will not come here, and forgets the modifiers. Interface thread only.
class RemoteDesktopInputArea : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit RemoteDesktopInputArea(QQuickItem *parent = nullptr);

Q_SIGNALS:
    // One input message for the engine.
    void inputMessage(const QJsonObject &message);
    // F11 went down.
    void fullscreenRequested();

protected:
    bool event(QEvent *event) override;
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void _sendPointer(const QString &type, const QPointF &position, std::optional<int> button);
    void _takeFocusWhenShown();
    void _handleKey(QKeyEvent *event, bool down);
    void _sendKey(bool down, int virtualKey);
    int _heldModifiers() const;

    // A key sent down and not yet up: its physical key and its code.
    struct HeldKey
    {
        quint32 usage;
        int virtualKey;
    };

    QSet<quint32> _heldModifierKeys;
    // In the order they went down.
    QList<HeldKey> _heldKeys;
};
