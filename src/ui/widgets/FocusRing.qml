import QtQuick
import Talvo

// The keyboard's place made visible: a ring around the item that Tab (or Backtab) gave the focus,
// drawn over everything, dialogs included. A control focused by a click shows only its own look.
Rectangle {
    id: ring
    objectName: "focusRing"

    readonly property Item target: Window.window ? Window.window.activeFocusItem : null
    readonly property bool shown: target !== null && target.visualFocus === true && target.visible

    visible: shown
    color: "transparent"
    border.width: 2
    border.color: AppTheme.colors.primary
    radius: 6
    z: 1e9

    function place() {
        // Read the target itself: a change of it reaches this handler before `shown` follows.
        if (!target || !shown || !parent)
            return
        const corner = target.mapToItem(parent, 0, 0)
        // Kept inside the window: a row as wide as the window keeps its sides.
        x = Math.max(0, corner.x - 3)
        y = Math.max(0, corner.y - 3)
        width = Math.min(parent.width, corner.x + target.width + 3) - x
        height = Math.min(parent.height, corner.y + target.height + 3) - y
    }
    onTargetChanged: place()
    onShownChanged: place()
    // The focused item may move (a list scrolls, a dialog opens): follow it, frame by frame, only
    // while the ring shows and only when the window draws anyway.
    Connections {
        target: ring.shown ? ring.Window.window : null
        function onAfterAnimating() { ring.place() }
    }
}
