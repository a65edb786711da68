import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo
import Talvo.Settings

// The account-wide notification, sound and badge switches.
Page {
    id: page
    objectName: "notificationSettingsScreen"

    readonly property NotificationSettingsViewModel model: NotificationSettingsViewModel {}

    // One switch of the store, by its field name.
    component PreferenceRow: SettingsSwitchRow {
        required property string field
        objectName: field
        value: page.model.switches[field] === true
        onRequested: (on) => page.model.setSwitch(field, on)
    }

    background: Rectangle { color: AppTheme.colors.screenBackground }
    header: SettingsPageHeader { page: page; title: qsTranslate("SettingsTexts", "Notifications") }

    Connections {
        target: page.model
        function onNotice(text) { notice.show(text) }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 0
            SettingsSection { title: qsTranslate("SettingsTexts", "Sounds") }
            PreferenceRow { field: "directMessagesEnabled"; title: qsTranslate("SettingsTexts", "Direct messages") }
            PreferenceRow { field: "groupMessagesEnabled"; title: qsTranslate("SettingsTexts", "Groups") }
            PreferenceRow { field: "channelMessagesEnabled"; title: qsTranslate("SettingsTexts", "Channels") }
            PreferenceRow { field: "outgoingSoundEnabled"; title: qsTranslate("SettingsTexts", "Outgoing") }
            PreferenceRow { field: "incomingSoundEnabled"; title: qsTranslate("SettingsTexts", "Incoming") }
            PreferenceRow { field: "incomingVibrationEnabled"; title: qsTranslate("SettingsTexts", "Incoming vibration") }
            PreferenceRow { field: "incomingPopupEnabled"; title: qsTranslate("SettingsTexts", "Pop-up alerts") }
            PreferenceRow { field: "callSoundEnabled"; title: qsTranslate("SettingsTexts", "Ringtone") }
            SettingsDivider {}
            SettingsSection { title: qsTranslate("SettingsTexts", "Badge counter") }
            PreferenceRow { field: "badgeCountPersonal"; title: qsTranslate("SettingsTexts", "Count personal chats") }
            PreferenceRow { field: "badgeCountGroups"; title: qsTranslate("SettingsTexts", "Count groups") }
            PreferenceRow { field: "badgeCountChannels"; title: qsTranslate("SettingsTexts", "Count channels") }
            SettingsDivider {}
            SettingsRow {
                objectName: "resetNotifications"
                iconText: "\ue042"
                title: qsTranslate("SettingsTexts", "Reset to defaults")
                onClicked: page.model.reset()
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
