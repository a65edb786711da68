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

    Connections {
        target: cursor.parent
        function onCursorPositionChanged() {
            cursor.opacity = 1
            awhile.restart()
            blink.restart()
        }
    }

    // Starts again whenever the cursor is shown in the active window or moves.
    Timer {
        id: awhile
        interval: cursor.blinkForMs
        running: cursor.visible && cursor.Window.active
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
