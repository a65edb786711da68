import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Settings
import Talvo.Widgets

// The own last-seen state, the linked devices and the call blocklist.
Page {
    id: page
    objectName: "privacySettingsScreen"

    required property ChatSessionHandle chat
    required property AppShellViewModel shell
    readonly property PrivacySettingsViewModel model: PrivacySettingsViewModel { chat: page.chat }
    // The linked devices page was opened from here: coming back reloads.
    property bool devicesPageOpen: false

    function managePolicy(contact) {
        policySheet.contact = contact
        policySheet.open()
    }

    background: Rectangle { color: AppTheme.colors.screenBackground }
    header: SettingsPageHeader {
        page: page
        title: qsTranslate("SettingsTexts", "Privacy and Security")
        ToolButton {
            objectName: "refreshPrivacy"
            enabled: !page.model.loading
            font.family: "Material Icons"
            text: "\ue5d5"
            Material.foreground: AppTheme.colors.onTitleBar
            ToolTip.visible: hovered
            ToolTip.text: qsTranslate("SettingsTexts", "Retry")
            onClicked: page.model.load(true)
        }
    }
    Component.onCompleted: model.load(true)
    StackView.onActivated: {
        if (devicesPageOpen) {
            devicesPageOpen = false
            model.load(false)
        }
    }

    Connections {
        target: page.model
        function onNotice(text) { notice.show(text) }
    }
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive)
                page.model.load(false)
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: page.model.loading
        running: visible
    }
    Label {
        objectName: "privacyError"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: !page.model.loading && page.model.errorText.length > 0
        text: page.model.errorText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: 16
        color: AppTheme.colors.bodyLarge
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        visible: !page.model.loading && page.model.errorText.length === 0

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 0

            SettingsRow {
                objectName: "lastSeenRow"
                iconText: "\ue192"
                title: qsTranslate("SettingsTexts", "Last seen")
                subtitle: page.model.lastSeenText
            }
            Label {
                objectName: "lastSeenNote"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 8
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: AppTheme.colors.labelSmall
                text: qsTranslate("SettingsTexts", "Your current last seen state is visible through the app's normal presence model. Granular audience controls are not shipped yet.")
            }
            SettingsDivider {}
            SettingsRow {
                objectName: "linkedDevicesSummary"
                iconText: "\ue326"
                chevron: true
                title: qsTranslate("SettingsTexts", "Linked Devices")
                subtitle: page.model.devicesText
                onClicked: {
                    if (AppNavigator.open("LinkedDevicesScreen", { shell: page.shell }))
                        page.devicesPageOpen = true
                }
            }
            SettingsDivider {}
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 8
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: qsTranslate("SettingsTexts", "Call blocklist")
                        font.pixelSize: 16
                        font.weight: Font.Medium
                        color: AppTheme.colors.bodyLarge
                    }
                    Label {
                        objectName: "blocklistCount"
                        Layout.fillWidth: true
                        text: page.model.blocklistText
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: AppTheme.colors.bodyMedium
                    }
                }
                ToolButton {
                    objectName: "addRestrictedContact"
                    enabled: !page.model.busy
                    font.family: "Material Icons"
                    text: "\ue7fe"
                    ToolTip.visible: hovered
                    ToolTip.text: qsTranslate("SettingsTexts", "Add contact")
                    onClicked: {
                        if (page.model.canAddContact())
                            addDialog.open()
                    }
                }
            }
            Repeater {
                model: page.model.restrictedRows
                delegate: ColumnLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 0
                    ContactRow {
                        objectName: "restricted_" + modelData.uin
                        contact: modelData
                        chevron: true
                        enabled: !page.model.busy
                        onClicked: page.managePolicy(modelData)
                    }
                    SettingsDivider { Layout.topMargin: 0; Layout.bottomMargin: 0 }
                }
            }
            Label {
                objectName: "blocklistHint"
                visible: page.model.restrictedRows.length === 0
                Layout.fillWidth: true
                Layout.margins: 16
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: AppTheme.colors.labelSmall
                text: qsTranslate("SettingsTexts", "Add a contact here to block calls from them or hide incoming calls without ringing this account.")
            }
        }
    }

    PolicyPickerSheet {
        id: policySheet
        model: page.model
    }

    AddRestrictedContactDialog {
        id: addDialog
        model: page.model
        onPicked: (contact) => page.managePolicy(contact)
    }

    FloatingNotice {
        id: notice
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
    }
}
