import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Widgets
import Talvo.Calls

// The live group voice room of one group conversation, as a page: the room and its audio, who
// speaks, the participants, and the room's buttons.
Page {
    id: page
    objectName: "groupCallRoomScreen"

    required property ChatSessionHandle chat
    required property var conversationId
    property string selfUin: chat ? chat.uin : ""
    readonly property GroupCallRoomScreenViewModel model: GroupCallRoomScreenViewModel {
        chat: page.chat
        conversationId: page.conversationId
        selfUin: page.selfUin
    }

    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    Material.accent: AppTheme.colors.primary
    background: Rectangle { color: AppTheme.colors.screenBackground }

    Connections {
        target: page.model
        function onNotice(text) { notice.show(text) }
        function onCloseRequested() {
            const stack = page.StackView.view
            if (stack && stack.currentItem === page)
                stack.pop()
        }
    }

    header: ToolBar {
        Material.background: AppTheme.colors.titleBar
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "roomBack"
                font.family: "Material Icons"
                text: "\ue5c4"
                Material.foreground: AppTheme.colors.onTitleBar
                onClicked: if (page.StackView.view) page.StackView.view.pop()
            }
            Label {
                objectName: "roomTitle"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 20
                color: AppTheme.colors.onTitleBar
                text: page.model.title
            }
        }
    }

    Label {
        objectName: "roomEnded"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: !page.model.hasRoom
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.pixelSize: 16
        color: AppTheme.colors.bodyMedium
        text: page.model.endedText
    }

    ColumnLayout {
        anchors.fill: parent
        visible: page.model.hasRoom
        spacing: 0

        Flickable {
            objectName: "roomContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: content.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: content
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 12

                Rectangle {
                    objectName: "roomCard"
                    Layout.fillWidth: true
                    implicitHeight: cardColumn.implicitHeight + 32
                    radius: 16
                    color: AppTheme.colors.surfaceContainerHighest
                    ColumnLayout {
                        id: cardColumn
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 6
                        RowLayout {
                            spacing: 10
                            MaterialIcon {
                                color: AppTheme.colors.primary
                                text: "\ue01d"
                            }
                            Label {
                                Layout.fillWidth: true
                                textFormat: Text.PlainText
                                font.pixelSize: 18
                                font.bold: true
                                color: AppTheme.colors.titleMedium
                                text: page.model.cardTitle
                            }
                        }
                        RoomLine {
                            objectName: "roomCount"
                            text: page.model.countText
                        }
                        RoomLine {
                            objectName: "roomMembership"
                            text: page.model.membershipText
                        }
                        // Outside the room it would only repeat the line above.
                        RoomLine {
                            objectName: "roomMediaStatus"
                            visible: page.model.joined
                            color: page.model.mediaFailed ? AppTheme.colors.error : AppTheme.colors.bodyMedium
                            text: page.model.mediaStatusText
                        }
                        RoomLine {
                            objectName: "roomMediaError"
                            visible: text.length > 0
                            font.pixelSize: 12
                            color: AppTheme.colors.error
                            text: page.model.mediaErrorText
                        }
                    }
                }

                Rectangle {
                    objectName: "roomSpeakerCard"
                    Layout.fillWidth: true
                    implicitHeight: speakerRow.implicitHeight + 24
                    radius: 16
                    color: AppTheme.colors.surfaceContainerHighest
                    RowLayout {
                        id: speakerRow
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 10
                        MaterialIcon {
                            color: AppTheme.colors.primary
                            text: page.model.someoneSpeaks ? "\ue01d" : "\ue02a"
                        }
                        RoomLine {
                            objectName: "roomSpeaker"
                            Layout.fillWidth: true
                            color: AppTheme.colors.bodyLarge
                            text: page.model.speakerText
                        }
                    }
                }

                Label {
                    Layout.topMargin: 8
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.bold: true
                    color: AppTheme.colors.primary
                    text: page.model.participantsHeading
                }
                BusyIndicator {
                    objectName: "roomLoading"
                    Layout.alignment: Qt.AlignHCenter
                    visible: page.model.loadingShown
                    running: visible
                }
                RoomLine {
                    objectName: "roomNoParticipants"
                    visible: !page.model.loadingShown && participantList.count === 0
                    text: page.model.noParticipantsText
                }
                Repeater {
                    id: participantList
                    model: page.model.loadingShown ? null : page.model.participants
                    delegate: RoomParticipantTile {
                        Layout.fillWidth: true
                    }
                }
            }
        }

        ColumnLayout {
            objectName: "roomButtons"
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                visible: page.model.joined
                spacing: 8
                Button {
                    objectName: "roomMute"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    enabled: page.model.mediaControlsEnabled
                    text: page.model.muteLabel
                    onClicked: page.model.toggleMute()
                }
                Button {
                    objectName: "roomOutput"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    enabled: page.model.mediaControlsEnabled
                    text: page.model.outputLabel
                    onClicked: page.model.toggleSpeaker()
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Button {
                    objectName: "roomJoinLeave"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    enabled: !page.model.busy
                    highlighted: true
                    text: page.model.joinLeaveLabel
                    onClicked: page.model.joinOrLeave()
                }
                Button {
                    objectName: "roomEndForAll"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    visible: page.model.canEndForAll
                    enabled: !page.model.busy
                    highlighted: true
                    Material.accent: AppTheme.colors.error
                    Material.foreground: AppTheme.colors.onError
                    text: page.model.endForAllLabel
                    onClicked: page.model.endForAll()
                }
            }
        }
    }

    FloatingNotice {
        id: notice
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 96
    }
}
