import QtQuick
import QtQuick.Controls

// The window's page stack, through which AppNavigator opens pages. Every page pushed over the first
// is left the desktop's ways: Escape, Alt+Left, the Back key and the mouse's back button. A key
// reaches the stack only when nothing on the page (an overlay, a selection, a dialog) took it.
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
        if (depth > 1 && !busy)
            pop()
    }

    Keys.onPressed: (event) => {
        const back = event.key === Qt.Key_Escape || event.key === Qt.Key_Back
                     || (event.key === Qt.Key_Left && event.modifiers === Qt.AltModifier)
        if (back && depth > 1) {
            event.accepted = true
            goBack()
        }
    }
    TapHandler {
        acceptedButtons: Qt.BackButton
        enabled: stack.depth > 1
        onTapped: stack.goBack()
    }
}
