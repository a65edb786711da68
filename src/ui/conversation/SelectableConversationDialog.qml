import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo.Conversation

// The forward picker: a search field over the conversations, one of which is chosen.
Dialog {
    id: root

    required property SelectableConversationDialogViewModel model

    objectName: "forwardPicker"
    title: model.dialogTitle
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(Overlay.overlay ? Overlay.overlay.width - 32 : 400, 420)
    onOpened: if (search.visible) search.forceActiveFocus()
    onClosed: model.cancel()

    Connections {
        target: root.model
        function onFinished() { root.close() }
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 8

        Label {
            visible: !root.model.hasRows
            text: root.model.emptyText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        TextField {
            id: search
            objectName: "forwardSearch"
            visible: root.model.hasRows
            Layout.fillWidth: true
            placeholderText: root.model.searchHint
            onTextChanged: root.model.query = text
        }
        Label {
            visible: root.model.hasRows && root.model.rows.length === 0
            text: root.model.nothingFoundText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        ListView {
            objectName: "forwardList"
            visible: root.model.hasRows && root.model.rows.length > 0
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 320)
            clip: true
            model: root.model.rows
            delegate: ItemDelegate {
                required property var modelData
                width: ListView.view.width
                onClicked: root.model.choose(modelData.conversationId)
                contentItem: RowLayout {
                    spacing: 8
                    RadioButton {
                        checked: modelData.chosen
                        onClicked: root.model.choose(modelData.conversationId)
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label { Layout.fillWidth: true; text: modelData.title; textFormat: Text.PlainText; elide: Text.ElideRight }
                        Label {
                            Layout.fillWidth: true
                            visible: modelData.subtitle !== ""
                            text: modelData.subtitle
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            opacity: 0.7
                        }
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            flat: true
            text: root.model.cancelText
            onClicked: root.model.cancel()
        }
        Button {
            objectName: "forwardConfirm"
            highlighted: true
            enabled: root.model.confirmEnabled
            text: root.model.confirmLabel
            onClicked: root.model.confirm()
        }
    }
}
