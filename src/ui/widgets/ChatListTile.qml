import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo
import Talvo.Widgets

// One conversation row: avatar, type icon and title over the preview, the time over the unread
// badge, the pin or an empty space of the same height. Shows exactly what it is given.
SwipeDelegate {
    id: tile

    property string typeIcon
    property string title
    property string subtitle
    property string timeLabel
    property int unreadCount: 0
    property bool isPinned: false
    property bool isOnline: false
    property bool hasPrivateNote: false
    property int avatarKind: AppAvatarKind.Person
    property string avatarImagePath
    readonly property string badgeText: unreadCount > 99 ? "99+" : String(unreadCount)
    signal longPressed()

    padding: 0
    // A list that lets rows be swiped away turns this on and gives swipe.right.
    swipe.enabled: false
    leftPadding: 12
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8
    onPressAndHold: tile.longPressed()
    // The desktop's ways to the same actions: a right-click, or the Menu key on the focused row.
    Keys.onMenuPressed: tile.longPressed()
    MouseArea {
        // Over the row, taking only the right button: the row itself would take a right press as
        // its own click too.
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: tile.longPressed()
    }
    background: Rectangle {
        color: tile.down ? Qt.alpha(AppTheme.colors.onSurface, 0.08)
                         : tile.hovered ? Qt.alpha(AppTheme.colors.onSurface, 0.04) : "transparent"
    }

    contentItem: RowLayout {
        spacing: 12

        AppAvatar {
            radius: 28
            name: tile.title
            kind: tile.avatarKind
            imagePath: tile.avatarImagePath
            isOnline: tile.isOnline
            hasPrivateNote: tile.hasPrivateNote
            backgroundColor: AppTheme.colors.screenBackground
            surfaceColor: AppTheme.colors.surface
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                MaterialIcon {
                    text: tile.typeIcon
                    size: 15
                    color: AppTheme.colors.labelSmall
                }
                Label {
                    objectName: "tileTitle"
                    Layout.fillWidth: true
                    text: tile.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 16
                    font.weight: Font.Medium
                    color: AppTheme.colors.titleMedium
                }
            }
            Label {
                objectName: "tileSubtitle"
                Layout.fillWidth: true
                text: tile.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 14
                color: AppTheme.colors.bodyMedium
            }
        }
        ColumnLayout {
            Layout.minimumWidth: 48
            Layout.alignment: Qt.AlignTop
            spacing: 8

            Label {
                objectName: "tileTime"
                Layout.alignment: Qt.AlignRight
                Layout.maximumWidth: 72
                visible: text.length > 0
                text: tile.timeLabel
                textFormat: Text.PlainText
                wrapMode: Text.NoWrap
                clip: true
                font.pixelSize: 11
                color: AppTheme.colors.labelSmall
            }
            Rectangle {
                objectName: "tileBadge"
                Layout.alignment: Qt.AlignRight
                visible: tile.unreadCount > 0
                radius: 11
                implicitHeight: 22
                implicitWidth: Math.max(22, badgeLabel.implicitWidth + 12)
                color: AppTheme.chatColors.unreadBadge
                Label {
                    id: badgeLabel
                    anchors.centerIn: parent
                    text: tile.badgeText
                    color: "white"
                    font.bold: true
                    font.pointSize: 12
                }
            }
            MaterialIcon {
                objectName: "tilePin"
                Layout.alignment: Qt.AlignRight
                visible: tile.unreadCount === 0 && tile.isPinned
                text: "\uf10d"
                size: 18
                color: AppTheme.colors.labelSmall
            }
            Item {
                objectName: "tileSpacer"
                visible: tile.unreadCount === 0 && !tile.isPinned
                implicitHeight: 22
                implicitWidth: 1
            }
        }
    }
}
