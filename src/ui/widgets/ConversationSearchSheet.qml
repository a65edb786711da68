import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo.Widgets

// The in-conversation search: a field over the caller's messages, filtered by their preview text.
// Tapping a row closes the sheet; the caller acts on the choice once it has closed.
Popup {
    id: root

    required property ConversationSearchSheetViewModel model

    objectName: "conversationSearchSheet"
    parent: Overlay.overlay
    modal: true
    x: 0
    width: parent ? parent.width : 400
    y: parent ? parent.height - height : 0
    height: Math.min(implicitHeight, parent ? parent.height * 0.9 : implicitHeight)
    padding: 16
    bottomPadding: 16 + Qt.inputMethod.keyboardRectangle.height
    onOpened: field.forceActiveFocus()
    onClosed: model.sheetClosed()

    background: Rectangle {
        color: root.Material.dialogColor
        radius: 16
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    Connections {
        target: root.model
        function onCloseRequested() { root.close() }
    }

    contentItem: ColumnLayout {
        spacing: 12

        TextField {
            id: field
            objectName: "searchSheetField"
            Layout.fillWidth: true
            placeholderText: root.model.searchHint
            leftPadding: 40
            onTextChanged: root.model.query = text
            Text {
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                font.family: "Material Icons"
                font.pixelSize: 24
                textFormat: Text.PlainText
                text: "\ue8b6"
                color: root.Material.hintTextColor
            }
        }
        BusyIndicator {
            objectName: "searchSheetProgress"
            Layout.alignment: Qt.AlignHCenter
            visible: root.model.loading
            running: visible
        }
        Label {
            objectName: "searchSheetEmpty"
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            visible: !root.model.loading && root.model.rows.length === 0
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.model.emptyText
            color: root.Material.hintTextColor
        }
        ListView {
            id: list
            objectName: "searchSheetList"
            Layout.fillWidth: true
            Layout.preferredHeight: contentHeight
            Layout.fillHeight: true
            visible: !root.model.loading && count > 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.model.rows
            delegate: ItemDelegate {
                id: row
                required property var modelData
                required property int index

                objectName: "searchSheetRow-" + index
                width: ListView.view.width
                leftPadding: 4
                rightPadding: 4
                onClicked: root.model.choose(row.modelData.index)
                contentItem: ColumnLayout {
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: row.modelData.text
                        textFormat: Text.PlainText
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                    }
                    Label {
                        Layout.fillWidth: true
                        text: row.modelData.time
                        font.pixelSize: 12
                        color: root.Material.hintTextColor
                    }
                }
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 1
                    visible: row.index < list.count - 1
                    color: root.Material.dividerColor
                }
            }
        }
    }
}
