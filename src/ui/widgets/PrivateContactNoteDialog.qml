import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo.Widgets

// The private note about a person: Delete (when a note exists) and Save; closing it changes nothing.
Dialog {
    id: root

    required property PrivateContactNoteDialogViewModel model
    property color deleteColor: "#d32f2f"

    objectName: "privateNoteDialog"
    title: model.dialogTitle
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(Overlay.overlay ? Overlay.overlay.width - 32 : 400, 420)
    onOpened: field.forceActiveFocus()
    onClosed: model.dismiss()

    TextArea {
        id: field
        objectName: "noteField"
        anchors.left: parent.left
        anchors.right: parent.right
        implicitHeight: Math.max(font.pixelSize * 6, Math.min(contentHeight + 24, font.pixelSize * 12))
        placeholderText: root.model.hint
        text: root.model.text
        wrapMode: TextEdit.Wrap
        inputMethodHints: Qt.ImhNone
        onTextChanged: root.model.text = text
    }

    Connections {
        target: root.model
        function onFinished() { root.close() }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "noteDelete"
            flat: true
            enabled: root.model.deleteEnabled
            text: root.model.deleteText
            Material.foreground: root.deleteColor
            onClicked: root.model.remove()
        }
        Button {
            objectName: "noteSave"
            highlighted: true
            enabled: root.model.saveEnabled
            text: root.model.saveText
            onClicked: root.model.save()
        }
    }
}
