import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo
import Talvo.Info
import Talvo.Settings

// One conversation's own notification switches; each change is stored at once, and the page
// redraws from the store whenever it changes.
Page {
    id: page
    objectName: "conversationNotificationSettingsScreen"

    property var conversationId: 0
    // title (Page's own): the conversation's title, shown above the summary.

    readonly property ConversationNotificationSettingsScreenViewModel viewModel:
        ConversationNotificationSettingsScreenViewModel { conversationId: page.conversationId }

    component CardDivider: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: AppTheme.colors.divider
    }

    background: Rectangle { color: AppTheme.colors.screenBackground }
    header: SettingsPageHeader { page: page; title: qsTranslate("InfoTexts", "Notifications") }

    Connections {
        target: page.viewModel
        function onNotice(text) { notice.show(text) }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 12

            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                Layout.bottomMargin: 0
                spacing: 4
                Label {
                    objectName: "notificationTitle"
                    Layout.fillWidth: true
                    text: page.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    color: AppTheme.colors.bodyLarge
                }
                Label {
                    objectName: "notificationSummary"
                    Layout.fillWidth: true
                    text: page.viewModel.summary
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: AppTheme.colors.bodyMedium
                }
            }

            InfoSectionCard {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16

                SettingsSwitchRow {
                    objectName: "notificationsEnabled"
                    width: parent.width
                    iconText: "\ue7f4"
                    title: qsTranslate("InfoTexts", "Enable notifications")
                    value: page.viewModel.notificationsEnabled
                    onRequested: (on) => page.viewModel.setNotificationsEnabled(on)
                }
                CardDivider {}
                SettingsSwitchRow {
                    objectName: "soundEnabled"
                    width: parent.width
                    iconText: "\ue050"
                    title: qsTranslate("InfoTexts", "Sound")
                    enabled: page.viewModel.partsEditable
                    value: page.viewModel.soundEnabled
                    onRequested: (on) => page.viewModel.setSoundEnabled(on)
                }
                CardDivider {}
                SettingsSwitchRow {
                    objectName: "vibrationEnabled"
                    width: parent.width
                    iconText: "\ue62d"
                    title: qsTranslate("InfoTexts", "Vibration")
                    enabled: page.viewModel.partsEditable
                    value: page.viewModel.vibrationEnabled
                    onRequested: (on) => page.viewModel.setVibrationEnabled(on)
                }
                CardDivider {}
                SettingsSwitchRow {
                    objectName: "popupEnabled"
                    width: parent.width
                    iconText: "\ue0c9"
                    title: qsTranslate("InfoTexts", "Pop-up")
                    enabled: page.viewModel.partsEditable
                    value: page.viewModel.popupEnabled
                    onRequested: (on) => page.viewModel.setPopupEnabled(on)
                }
                CardDivider {}
                SettingsRow {
                    objectName: "resetNotifications"
                    width: parent.width
                    iconText: "\ue042"
                    title: qsTranslate("InfoTexts", "Reset to defaults")
                    enabled: page.viewModel.resettable
                    onClicked: page.viewModel.reset()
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
