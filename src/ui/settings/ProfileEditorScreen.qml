import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Settings
import Talvo.Widgets

// The own display name and username, and the own avatar.
Page {
    id: page
    objectName: "profileEditorScreen"

    required property ChatSessionHandle chat
    // The tab that opened the editor: its last lookup fills the fields, and it looks up again after a save.
    required property SettingsViewModel settings
    readonly property ProfileEditorViewModel model: ProfileEditorViewModel { chat: page.chat }
    readonly property OwnAvatarViewModel avatars: OwnAvatarViewModel { chat: page.chat }

    background: Rectangle { color: AppTheme.colors.screenBackground }
    header: ToolBar {
        Material.background: AppTheme.colors.titleBar
        RowLayout {
            anchors.fill: parent
            ToolButton {
                font.family: "Material Icons"
                text: "\ue5c4"
                Material.foreground: AppTheme.colors.onTitleBar
                onClicked: page.StackView.view.pop()
            }
            Label {
                Layout.fillWidth: true
                text: qsTranslate("SettingsTexts", "Profile")
                font.pixelSize: 20
                color: AppTheme.colors.onTitleBar
            }
            ToolButton {
                objectName: "profileSave"
                enabled: !page.model.saving
                text: page.model.saving ? "" : qsTranslate("SettingsTexts", "OK")
                Material.foreground: AppTheme.colors.onTitleBar
                onClicked: page.model.save(nameField.text, usernameField.text)
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    visible: page.model.saving
                    running: visible
                }
            }
        }
    }

    Connections {
        target: page.model
        function onNotice(text) { notice.show(text) }
        function onSaved() {
            page.settings.reloadProfile()
            page.StackView.view.pop()
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 12

            AppAvatar {
                objectName: "profileEditorAvatar"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 24
                name: page.model.avatarName(nameField.text)
                radius: 48
                imagePath: page.avatars.avatarPath
                backgroundColor: AppTheme.colors.screenBackground
                surfaceColor: AppTheme.colors.surface
            }
            Button {
                objectName: "changePhoto"
                Layout.alignment: Qt.AlignHCenter
                flat: true
                text: qsTranslate("SettingsTexts", "Change Photo")
                onClicked: sheet.open()
            }
            TextField {
                id: nameField
                objectName: "displayNameField"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                placeholderText: qsTranslate("SettingsTexts", "Display Name")
                text: page.settings.displayName
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Label {
                    text: "@"
                    font.pixelSize: 16
                    color: AppTheme.colors.bodyMedium
                }
                TextField {
                    id: usernameField
                    objectName: "usernameField"
                    Layout.fillWidth: true
                    // The "@" stands before the field; the hint does not repeat it.
                    placeholderText: qsTranslate("SettingsTexts", "username")
                    text: page.settings.username
                }
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                wrapMode: Text.Wrap
                text: qsTranslate("SettingsTexts", "Letters, digits, underscores. 5–32 characters.")
                font.pixelSize: 13
                color: AppTheme.colors.bodyMedium
            }
            Label {
                objectName: "profileEditorUin"
                Layout.leftMargin: 16
                text: "UIN " + (page.chat ? page.chat.uin : "")
                color: AppTheme.colors.labelSmall
            }
        }
    }

    OwnAvatarSheet {
        id: sheet
        model: page.avatars
        onNotice: (text) => notice.show(text)
    }

    FloatingNotice {
        id: notice
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
    }
}
