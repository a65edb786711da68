import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo
import Talvo.Settings

// The debug page: the call debug switches, which the next call set-up reads.
Page {
    id: page
    objectName: "debugSettingsScreen"

    required property SettingsViewModel settings
    readonly property DebugSettingsViewModel model: DebugSettingsViewModel { settings: page.settings }

    background: Rectangle { color: AppTheme.colors.screenBackground }
    header: SettingsPageHeader { page: page; title: qsTranslate("SettingsTexts", "Debug") }

    Connections {
        target: page.settings
        function onNotice(text) { notice.show(text) }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 0
            SettingsSection {
                title: qsTranslate("SettingsTexts", "Call debug")
                subtitle: qsTranslate("SettingsTexts", "These switches help test real devices and affect the next call setup.")
            }
            SettingsSwitchRow {
                objectName: "forceRelay"
                enabled: page.model.switchesEnabled
                title: qsTranslate("SettingsTexts", "Force relay")
                subtitle: qsTranslate("SettingsTexts", "Prefer TURN relay for the next 1:1 call instead of direct ICE routes.")
                value: page.model.forceRelay
                onRequested: (on) => page.model.setForceRelay(on)
            }
            SettingsSwitchRow {
                objectName: "forceTurns"
                enabled: page.model.switchesEnabled
                title: qsTranslate("SettingsTexts", "Force secure relay")
                subtitle: qsTranslate("SettingsTexts", "Use only `turns:` over TCP/TLS for the next 1:1 call.")
                value: page.model.forceTurns
                onRequested: (on) => page.model.setForceTurns(on)
            }
            SettingsSwitchRow {
                objectName: "callDiagnostics"
                enabled: page.model.switchesEnabled
                title: qsTranslate("SettingsTexts", "Show call diagnostics")
                subtitle: qsTranslate("SettingsTexts", "Show the selected ICE route and relay status in the call UI.")
                value: page.model.callDiagnostics
                onRequested: (on) => page.model.setCallDiagnostics(on)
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
