import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Widgets
import Talvo.Tasks

// One task: its avatar, title and status line, and "Take in work" or the status menu.
ItemDelegate {
    id: row

    required property TasksScreenViewModel viewModel
    required property var conversationId
    required property string title
    required property string subtitle
    required property string avatarName
    required property string avatarPath
    required property bool claimable
    required property bool hasStatusMenu
    required property bool mayOpen
    required property int index

    signal menuRequested(var id, Item button)

    objectName: "taskRow-" + conversationId
    leftPadding: 16
    rightPadding: 8
    hoverEnabled: mayOpen
    onClicked: if (row.mayOpen) row.viewModel.open(row.conversationId)
    background: Rectangle {
        color: row.down && row.mayOpen ? Qt.alpha(AppTheme.colors.onSurface, 0.08) : AppTheme.colors.screenBackground
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            visible: row.index < row.ListView.view.count - 1
            color: AppTheme.colors.divider
        }
    }
    contentItem: RowLayout {
        spacing: 12
        AppAvatar {
            radius: 20
            name: row.avatarName
            kind: AppAvatarKind.Group
            imagePath: row.avatarPath
            backgroundColor: AppTheme.colors.screenBackground
            surfaceColor: AppTheme.colors.surface
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 16
                color: AppTheme.colors.titleMedium
            }
            Label {
                objectName: "taskSubtitle"
                Layout.fillWidth: true
                text: row.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 14
                color: AppTheme.colors.bodyMedium
            }
        }
        Button {
            objectName: "takeInWorkButton"
            visible: row.claimable
            text: row.viewModel.texts.takeInWork
            flat: true
            font.capitalization: Font.MixedCase
            onClicked: row.viewModel.claim(row.conversationId)
        }
        ToolButton {
            id: menuButton
            objectName: "taskStatusButton"
            visible: !row.claimable && row.hasStatusMenu
            contentItem: MaterialIcon { text: "\ue5d4"; color: AppTheme.colors.bodyMedium }
            onClicked: row.menuRequested(row.conversationId, menuButton)
        }
    }
}
