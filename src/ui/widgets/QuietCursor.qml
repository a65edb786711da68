import QtQuick
import QtQuick.Controls.Material

// A text field's cursor that blinks like Material's, but only in the active window and only for a
// while after it last moved; then it stays lit. Each blink draws the whole window again, which on a
// software OpenGL driver costs several per cent of a core while a page merely stands open.
Rectangle {
    id: cursor

    property int blinkForMs: 10000
    // The blink's timer runs.
    readonly property bool blinking: blink.running

    color: parent.Material.accentColor
    width: 2
    visible: parent.activeFocus && !parent.readOnly && parent.selectionStart === parent.selectionEnd

    // The text control behind it blinks a cursor of its own, which draws the window again as often
    // as this one blinks: it rests whenever this one does. (Focus going away rests it anyway.) Only
    // once the focus change is through: taking focus starts the control's blinking after it
    // showed its cursor.
    function restTheControl() {
        if (cursor.visible && cursor.parent.cursorVisible !== awhile.running)
            cursor.parent.cursorVisible = awhile.running
    }

    onVisibleChanged: Qt.callLater(restTheControl)

    Connections {
        target: cursor.parent
        function onCursorPositionChanged() {
            cursor.opacity = 1
            awhile.restart()
            blink.restart()
        }
        function onCursorVisibleChanged() { Qt.callLater(cursor.restTheControl) }
    }

    // Starts again whenever the cursor is shown in the active window or moves.
    Timer {
        id: awhile
        interval: cursor.blinkForMs
        running: cursor.visible && cursor.Window.active
        onRunningChanged: Qt.callLater(cursor.restTheControl)
    }

    Timer {
        id: blink
        running: awhile.running && interval > 0
        repeat: true
        interval: Qt.styleHints.cursorFlashTime / 2
        onTriggered: cursor.opacity = cursor.opacity ? 0 : 1
        onRunningChanged: cursor.opacity = 1
    }
}
