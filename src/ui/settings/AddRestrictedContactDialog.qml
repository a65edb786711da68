import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Settings
import Talvo.Widgets

// Picks one of the loaded contacts, filtered by name, username or UIN, for the call blocklist.
ListDialog {
    id: dialog
    objectName: "addRestrictedContactDialog"

    required property PrivacySettingsViewModel model
    property string query
    readonly property var rows: visible ? model.matchingRows(query) : []
    signal picked(var contact)

    width: Math.min(420, parent ? parent.width - 32 : 420)
    title: qsTranslate("SettingsTexts", "Add contact")
    footer: DialogButtonBox {
        Button {
            objectName: "addContactCancel"
            flat: true
            text: qsTranslate("SettingsTexts", "Cancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
    onAboutToShow: {
        search.text = ""
        query = ""
        search.forceActiveFocus()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        TextField {
            id: search
            objectName: "addContactSearch"
            Layout.fillWidth: true
            placeholderText: qsTranslate("SettingsTexts", "Search")
            leftPadding: 40
            onTextChanged: dialog.query = text.trim().toLowerCase()
            MaterialIcon {
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: "\ue8b6"
                color: AppTheme.colors.bodyMedium
            }
        }
        ListView {
            id: list
            objectName: "addContactList"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight,
                                             Math.max(220, (dialog.parent ? dialog.parent.height : 480) - 120) - search.height - 120)
            clip: true
            visible: dialog.rows.length > 0
            model: dialog.rows
            delegate: ColumnLayout {
                required property var modelData
                required property int index
                width: ListView.view.width
                spacing: 0
                SettingsDivider { visible: index > 0; Layout.topMargin: 0; Layout.bottomMargin: 0 }
                ContactRow {
                    objectName: "addContact_" + modelData.uin
                    contact: modelData
                    onClicked: {
                        dialog.close()
                        dialog.picked(modelData)
                    }
                }
            }
        }
        Label {
            objectName: "addContactNothingFound"
            Layout.fillWidth: true
            Layout.topMargin: 24
            Layout.bottomMargin: 24
            visible: dialog.rows.length === 0
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: AppTheme.colors.bodyMedium
            text: qsTranslate("SettingsTexts", "Nothing found in this conversation yet.")
        }
    }
}
