import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Widgets
import Talvo.Calls

// One row of the calls history: the summary card of a call that has just ended (0), the heading
// of the voice chats (1), a live room (2) or a history entry (3).
Item {
    id: tile

    required property int kind
    required property string key
    required property string title
    required property string subtitle
    required property string detail
    required property int mediaType
    required property bool own
    required property string avatarPath
    required property bool hasNote
    required property string action
    // The screen that runs the tile's actions and owns the video stage of the summary card.
    property CallsScreenViewModel calls
    // "How to fix" on the summary card.
    signal helpRequested()

    objectName: "callsRow-" + key
    implicitHeight: kind === 1 ? heading.implicitHeight + 12 : kind === 0 ? summary.implicitHeight + 8 : 64

    Text {
        id: heading
        anchors.bottom: parent.bottom
        visible: tile.kind === 1
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.bold: true
        color: AppTheme.colors.primary
        text: tile.title
    }

    Rectangle {
        id: summary
        visible: tile.kind === 0
        width: parent.width
        implicitHeight: summaryColumn.implicitHeight + 32
        radius: 16
        color: AppTheme.colors.surfaceContainerHighest
        ColumnLayout {
            id: summaryColumn
            anchors.fill: parent
            anchors.margins: 16
            spacing: 6
            RowLayout {
                spacing: 10
                MaterialIcon {
                    color: AppTheme.colors.primary
                    text: tile.mediaType === 3 ? "\ue30c" : tile.mediaType === 2 ? "\ue04b" : "\ue0cd"
                }
                Text {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 20
                    font.bold: true
                    color: AppTheme.colors.titleMedium
                    text: tile.title
                }
            }
            Text {
                textFormat: Text.PlainText
                color: AppTheme.colors.bodyLarge
                text: tile.subtitle
            }
            Loader {
                objectName: "summaryStage"
                Layout.fillWidth: true
                // The full-screen view shows the stage while the call lasts, the card only while a
                // call it sums up still carries video: an ended call's stage is an empty box.
                active: tile.kind === 0 && tile.mediaType === 2 && tile.calls !== null && !tile.calls.fullscreen
                        && tile.calls.callState === 3
                visible: active
                sourceComponent: VideoStage {
                    model: tile.calls.stage
                    surroundColor: AppTheme.colors.surfaceContainerHighest
                }
            }
            Text {
                Layout.fillWidth: true
                visible: text.length > 0
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppTheme.colors.bodyMedium
                text: tile.detail
            }
            Loader {
                objectName: "summarySupport"
                Layout.fillWidth: true
                active: tile.kind === 0 && tile.calls !== null && !tile.calls.fullscreen
                visible: active
                sourceComponent: ColumnLayout {
                    spacing: 6
                    CallDiagnosticsCard {
                        Layout.fillWidth: true
                        visible: tile.calls.support.diagnosticsShown
                        support: tile.calls.support
                    }
                    CallSupportButtons {
                        Layout.fillWidth: true
                        support: tile.calls.support
                        onHelpRequested: tile.helpRequested()
                    }
                }
            }
        }
    }

    // A live room: a tap opens it, its button opens or joins it.
    ItemDelegate {
        objectName: "roomTile-" + tile.key
        visible: tile.kind === 2
        anchors.fill: parent
        padding: 0
        onClicked: if (tile.calls) tile.calls.openRoom(tile.key)
        contentItem: RowLayout {
            spacing: 12
            AppAvatar {
                name: tile.title
                radius: 20
                kind: AppAvatarKind.Group
                backgroundColor: AppTheme.colors.screenBackground
                surfaceColor: AppTheme.colors.surface
            }
            TileTexts {
                Layout.fillWidth: true
                title: tile.title
                subtitle: tile.subtitle
            }
            Button {
                objectName: "roomAction-" + tile.key
                flat: false
                Material.background: AppTheme.colors.secondaryContainer
                Material.foreground: AppTheme.colors.onSecondaryContainer
                Material.elevation: 0
                text: tile.action
                onClicked: {
                    if (!tile.calls)
                        return
                    if (tile.own)
                        tile.calls.openRoom(tile.key)
                    else
                        tile.calls.joinRoom(tile.key)
                }
            }
        }
    }

    // A history entry: a tap calls again, a long press (a right-click, the Menu key) opens its menu, a swipe towards the start
    // deletes it once confirmed.
    SwipeDelegate {
        id: entry
        objectName: "entryTile-" + tile.key
        visible: tile.kind === 3
        anchors.fill: parent
        padding: 0
        background: Rectangle { color: AppTheme.colors.screenBackground }
        onClicked: if (tile.calls) tile.calls.redial(tile.key)
        onPressAndHold: if (tile.calls) tile.calls.showHistoryActions(tile.key)
        Keys.onMenuPressed: if (tile.calls) tile.calls.showHistoryActions(tile.key)
        MouseArea {
            // Over the row, taking only the right button: the row itself would take a right press as
            // its own click too.
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            onClicked: if (tile.calls) tile.calls.showHistoryActions(tile.key)
        }
        swipe.right: Rectangle {
            width: parent.width
            height: parent.height
            color: AppTheme.colors.error
            MaterialIcon {
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                color: AppTheme.colors.onError
                text: "\ue872"
            }
        }
        swipe.onCompleted: if (tile.calls) tile.calls.deleteHistoryEntry(tile.key)
        Connections {
            target: tile.calls
            enabled: tile.kind === 3
            function onDeleteAnswered(callId, deleted) {
                if (callId === tile.key && !deleted)
                    entry.swipe.close()
            }
        }
        contentItem: Rectangle {
            color: AppTheme.colors.screenBackground
            RowLayout {
                anchors.fill: parent
                spacing: 12
                AppAvatar {
                    name: tile.title
                    radius: 20
                    kind: tile.own ? AppAvatarKind.SavedMessages : AppAvatarKind.Person
                    imagePath: tile.avatarPath
                    hasPrivateNote: tile.hasNote
                    backgroundColor: AppTheme.colors.screenBackground
                    surfaceColor: AppTheme.colors.surface
                }
                TileTexts {
                    Layout.fillWidth: true
                    title: tile.title
                    subtitle: tile.subtitle
                }
                Text {
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: AppTheme.colors.labelSmall
                    text: tile.detail
                }
            }
        }
    }
}
