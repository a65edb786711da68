import QtQuick
import QtQuick.Controls

// The window's page stack, through which AppNavigator opens pages. Every page pushed over the first
// is left the desktop's ways: Escape, Alt+Left, the Back key and the mouse's back button; on the
// first page the last three go to its own goBack(), when it has one. Escape reaches the stack only
// when nothing on the page (an overlay, a selection, a field) took it; an open dialog or menu keeps
// the others. A page with keepsBackButton set (the remote desktop viewer) gets that button itself.
StackView {
    id: stack

    focus: true
    // A page arrives with the keyboard inside the stack, wherever the last click left it, so that
    // its Escape reaches the stack; a page that wants it elsewhere (a text field) takes it after.
    onCurrentItemChanged: if (!activeFocus) forceActiveFocus()

    // Untyped, so that C++ can call it with two QVariants.
    function pushPage(file, properties) {
        return push(file, properties)
    }

    function goBack() {
        if (busy)
            return
        if (depth > 1)
            pop()
        else if (currentItem && typeof currentItem.goBack === "function")
            currentItem.goBack()
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape && depth > 1) {
            event.accepted = true
            goBack()
        }
    }
    // Ahead of the focused item: a text field would take Alt+Left as its own.
    Shortcut {
        sequences: ["Alt+Left", "Back"]
        onActivated: stack.goBack()
    }
    // Over the pages, taking the back button only: a list under the pointer takes every press.
    MouseArea {
        anchors.fill: parent
        z: 1e6
        acceptedButtons: Qt.BackButton
        enabled: !(stack.currentItem && stack.currentItem.keepsBackButton === true)
        onClicked: stack.goBack()
    }
}
