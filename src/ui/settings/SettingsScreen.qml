import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Settings
import Talvo.Widgets

// The Settings tab: the own profile, the settings pages, the account dialogs and actions.
Page {
    id: screen
    objectName: "settingsScreen"

    required property ChatSessionHandle chat
    required property AppShellViewModel shell
    readonly property SettingsViewModel model: SettingsViewModel {
        chat: screen.chat
        shell: screen.shell
    }
    readonly property OwnAvatarViewModel avatars: OwnAvatarViewModel { chat: screen.chat }

    function openPage(name, properties) { AppNavigator.open(name, properties) }

    // A row of the language dialog, marked while its language is the one the texts are shown in.
    component LanguageRow: RadioDelegate {
        required property string language
        objectName: "language_" + language
        Layout.fillWidth: true
        checked: AppLocalizations.localeName === language
        onClicked: {
            languageDialog.close()
            screen.model.setLanguage(language)
        }
    }

    background: Rectangle { color: AppTheme.colors.screenBackground }
    header: SettingsPageHeader { title: qsTranslate("SettingsTexts", "Settings") }

    Connections {
        target: screen.model
        function onNotice(text) { notice.show(text) }
    }

    AccountDialogs {
        id: dialogs
        anchors.fill: parent
        shell: screen.shell
        runner: screen.model.runner
        onNotice: (text) => notice.show(text)
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 0

            ItemDelegate {
                objectName: "profileHeader"
                Layout.fillWidth: true
                topPadding: 16
                bottomPadding: 16
                onClicked: screen.openPage("ProfileEditorScreen", { chat: screen.chat, settings: screen.model })
                contentItem: RowLayout {
                    spacing: 16
                    // A button of its own inside the header: a tap here opens the sheet, not the editor.
                    AbstractButton {
                        objectName: "profileAvatar"
                        implicitWidth: 72
                        implicitHeight: 72
                        onClicked: avatarSheet.open()
                        contentItem: AppAvatar {
                            name: screen.model.headerText
                            radius: 36
                            imagePath: screen.avatars.avatarPath
                            backgroundColor: AppTheme.colors.screenBackground
                            surfaceColor: AppTheme.colors.surface
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Label {
                            objectName: "profileHeaderText"
                            Layout.fillWidth: true
                            text: screen.model.headerText
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 22
                            font.weight: Font.Medium
                            color: AppTheme.colors.bodyLarge
                        }
                        Label {
                            objectName: "profileUsername"
                            Layout.fillWidth: true
                            visible: screen.model.username.length > 0
                            text: "@" + screen.model.username
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 15
                            color: AppTheme.colors.primary
                        }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 8
                Label {
                    objectName: "uinRow"
                    Layout.fillWidth: true
                    text: "UIN " + screen.model.uin
                    font.pixelSize: 16
                    color: AppTheme.colors.bodyLarge
                }
                ToolButton {
                    objectName: "copyUin"
                    font.family: "Material Icons"
                    text: "\ue14d"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTranslate("SettingsTexts", "Copy UIN")
                    onClicked: screen.model.copyUin()
                }
                ToolButton {
                    objectName: "showQrCode"
                    font.family: "Material Icons"
                    text: "\uef6b"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTranslate("SettingsTexts", "Show QR Code")
                    onClicked: dialogs.showQrCode()
                }
            }
            SettingsDivider {}
            SettingsRow {
                objectName: "savedMessagesRow"
                iconText: "\ue866"
                title: qsTranslate("SettingsTexts", "Saved Messages")
                subtitle: qsTranslate("SettingsTexts", "Your personal cloud drafts.")
                onClicked: screen.model.openSavedMessages()
            }
            SettingsDivider {}
            SettingsSwitchRow {
                objectName: "darkModeRow"
                iconText: "\ue51c"
                title: qsTranslate("SettingsTexts", "Dark Mode")
                value: screen.model.darkMode
                onRequested: (on) => screen.model.setDarkMode(on)
            }
            SettingsRow {
                objectName: "languageRow"
                iconText: "\ue894"
                title: qsTranslate("SettingsTexts", "Language")
                subtitle: qsTranslate("SettingsTexts", "App display language.")
                value: screen.model.languageName
                onClicked: languageDialog.open()
            }
            SettingsRow {
                objectName: "notificationsRow"
                iconText: "\ue7f4"
                chevron: true
                title: qsTranslate("SettingsTexts", "Notifications")
                subtitle: qsTranslate("SettingsTexts", "Sound, vibration, pop-ups.")
                onClicked: screen.openPage("NotificationSettingsScreen", {})
            }
            SettingsRow {
                objectName: "privacyRow"
                visible: ViewRegistry.has("PrivacySettingsScreen")
                iconText: "\ue897"
                chevron: true
                title: qsTranslate("SettingsTexts", "Privacy and Security")
                subtitle: qsTranslate("SettingsTexts", "Last seen, blocklist, sessions.")
                onClicked: screen.openPage("PrivacySettingsScreen", { chat: screen.chat, shell: screen.shell })
            }
            SettingsRow {
                objectName: "dataRow"
                visible: ViewRegistry.has("DataAndStorageSettingsScreen")
                iconText: "\ue1db"
                chevron: true
                title: qsTranslate("SettingsTexts", "Data and Storage")
                subtitle: qsTranslate("SettingsTexts", "Network usage, auto-download.")
                onClicked: screen.openPage("DataAndStorageSettingsScreen", {})
            }
            SettingsDivider {}
            SettingsRow {
                objectName: "debugRow"
                iconText: "\ue868"
                chevron: true
                title: qsTranslate("SettingsTexts", "Debug")
                subtitle: qsTranslate("SettingsTexts", "Call diagnostics, push notifications, and other developer tools.")
                onClicked: screen.openPage("DebugSettingsScreen", { settings: screen.model })
            }
            SettingsDivider {}
            SettingsRow {
                objectName: "recoverySecretRow"
                visible: screen.model.recoverySecretShown
                iconText: "\ue897"
                title: qsTranslate("SettingsTexts", "Recovery Secret")
                subtitle: qsTranslate("SettingsTexts", "Tap to reveal and copy your recovery secret.")
                onClicked: dialogs.showSecret()
            }
            SettingsRow {
                objectName: "linkedDevicesRow"
                iconText: "\ue326"
                chevron: true
                title: qsTranslate("SettingsTexts", "Linked Devices")
                subtitle: qsTranslate("SettingsTexts", "Manage devices connected to your account.")
                onClicked: screen.openPage("LinkedDevicesScreen", { shell: screen.shell })
            }
            SettingsRow {
                objectName: "inviteRow"
                visible: screen.model.inviteShown
                enabled: !screen.model.runner.busy
                iconText: "\ue7fe"
                title: qsTranslate("SettingsTexts", "Invite")
                subtitle: qsTranslate("SettingsTexts", "Generate a one-time PIN for a guest registration.")
                onClicked: dialogs.showInvite()
            }
            SettingsRow {
                objectName: "updateCard"
                visible: screen.model.updateLabel.length > 0 && ViewRegistry.has("AboutScreen")
                iconText: "\uf090"
                chevron: true
                title: qsTranslate("AboutTexts", "Update available: ") + screen.model.updateLabel
                subtitle: qsTranslate("AboutTexts", "Download Update")
                onClicked: screen.openPage("AboutScreen", { shell: screen.shell })
            }
            SettingsRow {
                objectName: "aboutRow"
                visible: ViewRegistry.has("AboutScreen")
                iconText: "\ue88e"
                title: qsTranslate("SettingsTexts", "About")
                onClicked: screen.openPage("AboutScreen", { shell: screen.shell })
            }
            SettingsDivider {}
            SettingsRow {
                objectName: "logOutRow"
                enabled: !screen.model.runner.busy
                iconText: "\ue9ba"
                accent: AppTheme.colors.error
                titleColor: AppTheme.colors.error
                title: qsTranslate("SettingsTexts", "Log Out")
                // Asked first: this device's database goes with the login.
                onClicked: logOutDialog.open()
            }
            SettingsRow {
                objectName: "deleteAccountRow"
                enabled: !screen.model.runner.busy
                iconText: "\ue872"
                accent: "#e53935"
                titleColor: "#e53935"
                title: qsTranslate("SettingsTexts", "Delete Account")
                onClicked: dialogs.showOblivion()
            }
            Label {
                objectName: "versionFooter"
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.bottomMargin: 24
                horizontalAlignment: Text.AlignHCenter
                text: screen.model.versionText
                font.pixelSize: 12
                color: AppTheme.colors.labelSmall
            }
        }
    }

    OwnAvatarSheet {
        id: avatarSheet
        model: screen.avatars
        onNotice: (text) => notice.show(text)
    }

    Dialog {
        id: languageDialog
        objectName: "languageDialog"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 360)
        modal: true
        title: qsTranslate("SettingsTexts", "Language")

        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            LanguageRow { language: "en"; text: "English" }
            LanguageRow { language: "ru"; text: qsTranslate("SettingsTexts", "Russian") }
        }
    }

    Dialog {
        id: logOutDialog
        objectName: "logOutDialog"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        modal: true
        title: qsTranslate("SettingsTexts", "Log Out")

        ColumnLayout {
            anchors.fill: parent
            spacing: 12
            Label {
                objectName: "logOutQuestion"
                Layout.fillWidth: true
                text: qsTranslate("SettingsTexts", "Log out on this device? Its messages and files will be removed from it, and private messages encrypted for it cannot be loaded here again.")
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Button {
                    objectName: "logOutCancel"
                    flat: true
                    text: qsTranslate("SettingsTexts", "Cancel")
                    onClicked: logOutDialog.close()
                }
                Button {
                    objectName: "logOutConfirm"
                    flat: true
                    text: qsTranslate("SettingsTexts", "Log Out")
                    Material.foreground: AppTheme.colors.error
                    onClicked: {
                        logOutDialog.close()
                        screen.model.logOut()
                    }
                }
            }
        }
    }

    FloatingNotice {
        id: notice
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
    }
}
