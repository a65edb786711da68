import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo
import Talvo.Settings

// The call policy of one contact, chosen at the bottom of the window; a choice closes the sheet
// and is applied, also when it is the current one.
Drawer {
    id: sheet
    objectName: "policyPickerSheet"

    required property PrivacySettingsViewModel model
    // uin, name
    property var contact: ({ uin: "", name: "" })
    readonly property int current: opened || visible ? model.policyOf(contact.uin) : 0

    component PolicyRow: RadioDelegate {
        required property int policy
        objectName: "policy_" + policy
        Layout.fillWidth: true
        checked: sheet.current === policy
        onClicked: {
            sheet.close()
            sheet.model.setPolicy(sheet.contact.uin, policy)
        }
    }

    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    modal: true

    ColumnLayout {
        width: parent.width
        spacing: 0
        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 2
            Label {
                objectName: "policyPickerName"
                Layout.fillWidth: true
                text: sheet.contact.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 16
                font.weight: Font.Medium
                color: AppTheme.colors.bodyLarge
            }
            Label {
                Layout.fillWidth: true
                text: "UIN " + sheet.contact.uin
                font.pixelSize: 13
                color: AppTheme.colors.bodyMedium
            }
        }
        PolicyRow { policy: 0; text: qsTranslate("SettingsTexts", "Allow Calls") }
        PolicyRow { policy: 1; text: qsTranslate("SettingsTexts", "Block Calls") }
        PolicyRow { policy: 2; text: qsTranslate("SettingsTexts", "Invisible Calls") }
    }
}
