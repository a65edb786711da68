import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo.Widgets

// The fields of a new task; the page that asked creates it from the answer.
Dialog {
    id: root

    required property TaskComposeDialogViewModel model
    property string okText: "OK"

    objectName: "taskComposeDialog"
    title: model.dialogTitle
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(Overlay.overlay ? Overlay.overlay.width - 32 : 400, 420)
    onOpened: titleField.forceActiveFocus()
    onClosed: model.cancel()

    ScrollView {
        anchors.fill: parent
        implicitHeight: Math.min(fields.implicitHeight, 460)
        contentWidth: availableWidth
        ColumnLayout {
            id: fields
            width: parent.width
            spacing: 10

            TextField {
                id: titleField
                objectName: "taskTitleField"
                Layout.fillWidth: true
                placeholderText: root.model.texts.title
                text: root.model.title
                onTextEdited: root.model.title = text
            }
            ComboBox {
                objectName: "taskAssignee"
                Layout.fillWidth: true
                visible: root.model.assigneeShown
                model: root.model.assigneeEntries
                currentIndex: root.model.assigneeIndex
                onActivated: (index) => root.model.assigneeIndex = index
            }
            TextArea {
                objectName: "taskDescriptionField"
                Layout.fillWidth: true
                Layout.minimumHeight: font.pixelSize * 4.5
                Layout.maximumHeight: font.pixelSize * 7.5
                placeholderText: root.model.texts.description
                text: root.model.description
                wrapMode: TextEdit.Wrap
                onTextChanged: root.model.description = text
            }
            Label { text: root.model.texts.deadline; font.bold: true }
            RowLayout {
                Layout.fillWidth: true
                Label {
                    objectName: "taskDeadlineText"
                    Layout.fillWidth: true
                    text: root.model.deadlineText
                }
                Button {
                    flat: true
                    text: root.model.texts.set
                    onClicked: picker.open()
                }
                Button {
                    flat: true
                    visible: root.model.deadlineSet
                    text: root.model.texts.clear
                    onClicked: root.model.clearDeadline()
                }
            }
        }
    }

    Connections {
        target: root.model
        function onFinished() { root.close() }
    }

    footer: DialogButtonBox {
        Button {
            flat: true
            text: root.model.texts.cancel
            onClicked: root.model.cancel()
        }
        Button {
            objectName: "taskConfirm"
            highlighted: true
            enabled: root.model.confirmEnabled
            text: root.model.confirmLabel
            onClicked: root.model.confirm()
        }
    }

    TaskDeadlinePickerPopup {
        id: picker
        firstDate: root.model.firstDate
        lastDate: root.model.lastDate
        startDate: root.model.startDate
        startHour: root.model.startHour
        startMinute: root.model.startMinute
        cancelText: root.model.texts.cancel
        okText: root.okText
        onPicked: (day, hour, minute) => root.model.setDeadline(day, hour, minute)
        onPickedWithoutTime: (day) => root.model.setDeadlineWithoutTime(day)
    }
}
