import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Widgets
import Talvo.Conversation

// The page's top bar: back, the centred title with the encryption shield, the remote desktop
// control for a person and the avatar that opens the conversation's card. A click on its buttons
// leaves the keyboard with the composer; Tab reaches them.
ToolBar {
    id: header

    required property DialogScreenViewModel model
    signal backRequested()

    Material.background: AppTheme.colors.titleBar
    Material.foreground: AppTheme.colors.onTitleBar

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ToolButton {
            objectName: "conversationBack"
            focusPolicy: Qt.TabFocus
            contentItem: MaterialIcon { text: "\ue5c4"; color: AppTheme.colors.onTitleBar }
            onClicked: header.backRequested()
        }
        Item { Layout.fillWidth: true }
        MaterialIcon {
            objectName: "encryptionShield"
            visible: header.model.encrypted
            text: "\ue32a"
            size: 16
            // The bar is the primary colour in the light theme: the shield takes the bar's foreground.
            color: AppTheme.colors.onTitleBar
        }
        Item { visible: header.model.encrypted; implicitWidth: 6 }
        Label {
            objectName: "conversationTitle"
            Layout.maximumWidth: header.width - 200
            text: header.model.headerTitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 18
            font.weight: Font.Medium
            color: AppTheme.colors.onTitleBar
        }
        Item { Layout.fillWidth: true }
        ToolButton {
            objectName: "remoteDesktopControl"
            focusPolicy: Qt.TabFocus
            visible: header.model.remoteDesktopShown
            contentItem: MaterialIcon { text: "\ue30a"; color: AppTheme.colors.onTitleBar }
            ToolTip.visible: hovered
            ToolTip.text: header.model.remoteDesktopTooltip
            onClicked: header.model.startRemoteDesktop()
        }
        ToolButton {
            objectName: "headerAvatar"
            focusPolicy: Qt.TabFocus
            implicitWidth: 40
            implicitHeight: 40
            Layout.rightMargin: 8
            ToolTip.visible: hovered
            ToolTip.text: header.model.headerTitle
            onClicked: header.model.openHeaderCard()
            contentItem: AppAvatar {
                name: header.model.headerTitle
                kind: header.model.headerAvatarKind
                radius: 16
                imagePath: header.model.headerAvatarPath
                isOnline: header.model.headerOnline
                backgroundColor: AppTheme.colors.titleBar
                surfaceColor: AppTheme.colors.surface
            }
        }
    }
}
