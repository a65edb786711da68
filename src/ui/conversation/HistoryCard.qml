import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Widgets
import Talvo.Conversation

// One card between the messages: a day separator (kind 0), the live voice room (1), a task (2), a
// group voice event (3), a call (4), the notice in the place of messages this device has no
// copy of (6) or the spinner where missed messages are on their way from the server (7). Its
// texts come ready from the page's model.
Item {
    id: root

    required property int kind
    required property var card
    required property DialogScreenViewModel model

    readonly property bool isDay: kind === 0
    readonly property bool isNotice: kind === 6
    readonly property bool isLoading: kind === 7
    readonly property real leftInset: kind === 1 ? 12 : 52
    readonly property real rightInset: kind === 1 ? 12 : 64

    implicitHeight: isDay ? dayPill.height + 20
                          : isNotice ? notice.height + 16
                          : isLoading ? loading.height + 16 : box.implicitHeight + (kind === 1 ? 20 : 12)

    // Drawn like the day separator, so that it reads over the chat background in either theme;
    // made for its own row only.
    Loader {
        id: loading
        active: root.isLoading
        anchors.centerIn: parent
        sourceComponent: Rectangle {
            width: 40
            height: 40
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.35)
            BusyIndicator {
                objectName: "gapSpinner"
                anchors.centerIn: parent
                width: 28
                height: 28
                padding: 0
                Material.accent: "white"
                running: visible
            }
        }
    }

    Rectangle {
        id: notice
        visible: root.isNotice
        anchors.centerIn: parent
        width: Math.min(noticeLabel.implicitWidth + 24, root.width - 48)
        height: noticeLabel.implicitHeight + 12
        radius: 12
        color: Qt.rgba(0, 0, 0, 0.35)
        Label {
            id: noticeLabel
            objectName: "withoutCopyNotice"
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.isNotice ? root.card.label : ""
            color: "white"
            font.pixelSize: 13
        }
    }

    Rectangle {
        id: dayPill
        visible: root.isDay
        anchors.centerIn: parent
        width: dayLabel.implicitWidth + 20
        height: dayLabel.implicitHeight + 8
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.35)
        Label {
            id: dayLabel
            objectName: "dayLabel"
            anchors.centerIn: parent
            text: root.isDay ? root.card.label : ""
            color: "white"
            font.pixelSize: 13
        }
    }

    Rectangle {
        id: box
        visible: !root.isDay && !root.isNotice && !root.isLoading
        x: root.leftInset
        y: root.kind === 1 ? 8 : 4
        width: root.width - root.leftInset - root.rightInset
        implicitHeight: content.implicitHeight + 20
        height: implicitHeight
        radius: 12
        color: AppTheme.colors.surface
        border.color: AppTheme.colors.divider

        TapHandler {
            enabled: root.kind === 4 || (root.kind === 2 && !!root.card.canOpen) || (root.kind === 3 && !!root.card.roomLive)
            onTapped: {
                if (root.kind === 4)
                    root.model.openCallsScreen()
                else if (root.kind === 2)
                    root.model.openTask(root.card.taskId)
                else
                    root.model.openVoiceRoom()
            }
        }

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 10
            spacing: 4

            // Calls.
            RowLayout {
                visible: root.kind === 4
                spacing: 10
                AppAvatar {
                    name: root.kind === 4 ? root.card.title : ""
                    kind: root.kind === 4 && root.card.savedMessages ? AppAvatarKind.SavedMessages : AppAvatarKind.Person
                    radius: 18
                    backgroundColor: AppTheme.colors.surface
                    surfaceColor: AppTheme.colors.surface
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: root.kind === 4 ? root.card.title : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.weight: Font.Medium
                        color: AppTheme.colors.bodyLarge
                    }
                    Label {
                        objectName: "callStatus"
                        text: root.kind === 4 ? root.card.status : ""
                        color: AppTheme.colors.bodyMedium
                    }
                }
                ColumnLayout {
                    spacing: 2
                    MaterialIcon {
                        Layout.alignment: Qt.AlignRight
                        objectName: "callSymbol"
                        text: root.kind === 4 ? root.card.symbol : ""
                        size: 20
                        color: AppTheme.colors.primary
                    }
                    Label {
                        text: root.kind === 4 ? root.card.time : ""
                        font.pixelSize: 11
                        color: AppTheme.colors.labelSmall
                    }
                }
            }

            // Status pills of voice events and tasks.
            Rectangle {
                visible: root.kind === 3 || root.kind === 2
                implicitWidth: pillLabel.implicitWidth + 16
                implicitHeight: pillLabel.implicitHeight + 6
                radius: implicitHeight / 2
                color: AppTheme.colors.secondaryContainer
                Label {
                    id: pillLabel
                    anchors.centerIn: parent
                    text: root.kind === 3 ? root.card.pill : root.kind === 2 ? root.card.status : ""
                    font.pixelSize: 12
                    color: AppTheme.colors.onSecondaryContainer
                }
            }

            // The live room.
            RowLayout {
                visible: root.kind === 1
                spacing: 8
                MaterialIcon { text: "\ue01d"; color: AppTheme.colors.primary }
                Label {
                    text: root.kind === 1 ? root.card.title : ""
                    textFormat: Text.PlainText
                    font.weight: Font.Medium
                    color: AppTheme.colors.bodyLarge
                }
            }
            Label {
                visible: root.kind === 1
                text: root.kind === 1 ? root.card.count : ""
                color: AppTheme.colors.bodyMedium
            }
            Label {
                visible: root.kind === 1
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: root.kind === 1 ? root.card.hint : ""
                textFormat: Text.PlainText
                color: AppTheme.colors.bodyMedium
            }

            // Tasks.
            Label {
                visible: root.kind === 2
                Layout.fillWidth: true
                text: root.kind === 2 ? root.card.title : ""
                textFormat: Text.PlainText
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                font.weight: Font.Medium
                color: AppTheme.colors.bodyLarge
            }
            Label {
                visible: root.kind === 2 && root.card.description !== ""
                Layout.fillWidth: true
                text: root.kind === 2 ? root.card.description : ""
                textFormat: Text.PlainText
                maximumLineCount: 3
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                color: AppTheme.colors.bodyMedium
            }
            Label {
                visible: root.kind === 2
                Layout.fillWidth: true
                text: root.kind === 2 ? root.card.owner : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: AppTheme.colors.bodyMedium
            }
            Label {
                visible: root.kind === 2
                Layout.fillWidth: true
                text: root.kind === 2 ? root.card.assignee : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: AppTheme.colors.bodyMedium
            }

            // Voice events.
            Label {
                objectName: "voiceEventText"
                visible: root.kind === 3
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: root.kind === 3 ? root.card.text : ""
                textFormat: Text.PlainText
                color: AppTheme.colors.bodyLarge
            }
            Label {
                visible: root.kind === 3
                text: root.kind === 3 ? root.card.time : ""
                font.pixelSize: 11
                color: AppTheme.colors.labelSmall
            }

            RowLayout {
                visible: root.kind === 1 || root.kind === 2 || (root.kind === 3 && root.card.roomLive)
                spacing: 8
                Button {
                    objectName: "roomActionButton"
                    visible: root.kind === 1 || (root.kind === 3 && !!root.card.roomLive)
                    text: root.kind === 1 ? root.card.action : root.kind === 3 ? root.card.openRoom : ""
                    onClicked: {
                        if (root.kind === 1 && !root.card.joined)
                            root.model.joinVoiceRoom(root.card.roomId)
                        else
                            root.model.openVoiceRoom()
                    }
                }
                Button {
                    objectName: "roomEndButton"
                    visible: root.kind === 1 && !!root.card.canEnd
                    text: root.kind === 1 ? root.card.endForAll : ""
                    Material.foreground: AppTheme.colors.error
                    onClicked: root.model.endVoiceRoom(root.card.roomId)
                }
                Button {
                    visible: root.kind === 2 && !!root.card.canClaim
                    text: root.kind === 2 ? root.card.takeInWork : ""
                    onClicked: root.model.claimTask(root.card.taskId)
                }
                Button {
                    visible: root.kind === 2 && !!root.card.canOpen
                    text: root.kind === 2 ? root.card.open : ""
                    onClicked: root.model.openTask(root.card.taskId)
                }
            }
        }
    }
}
