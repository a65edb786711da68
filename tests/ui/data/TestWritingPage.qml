import QtQuick
import QtQuick.Controls

// A page as the conversation is one: a list that takes presses, and a text field that takes the
// keyboard once the page is shown.
Flickable {
    property var chat
    contentHeight: 2000
    StackView.onActivated: field.forceActiveFocus()

    TextArea {
        id: field
        objectName: "writingField"
        width: parent.width
    }
}
