import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo

// The devices signed in to the account: revoke any but this one, approve a new device's code.
Page {
    id: page
    objectName: "linkedDevicesScreen"

    required property AppShellViewModel shell
    readonly property LinkedDevicesViewModel model: LinkedDevicesViewModel { shell: page.shell }
    property string pendingRevoke

    function iconText(icon) {
        switch (icon) {
        case LinkedDevicesViewModel.Phone: return "\ue325"
        case LinkedDevicesViewModel.Computer: return "\ue30a"
        default: return "\ue32c"
        }
    }

    background: Rectangle { color: AppTheme.colors.screenBackground }
    Component.onCompleted: model.load()

    Connections {
        target: page.model
        function onNotice(text) { notice.show(text) }
    }
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive)
                page.model.load()
        }
    }

    header: ToolBar {
        Material.background: AppTheme.colors.titleBar
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "back_linkedDevicesScreen"
                font.family: "Material Icons"
                text: "\ue5c4"
                onClicked: if (page.StackView.view) page.StackView.view.pop()
            }
            Label {
                Layout.fillWidth: true
                text: AppLocalizations.linkedDevicesTitle
                font.pixelSize: 20
                color: AppTheme.colors.onTitleBar
            }
            ToolButton {
                objectName: "linkedDevicesRefresh"
                font.family: "Material Icons"
                text: "\ue5d5"
                enabled: !page.model.loading
                ToolTip.visible: hovered
                ToolTip.text: AppLocalizations.retry
                onClicked: page.model.load()
            }
            ToolButton {
                objectName: "linkedDevicesApprove"
                font.family: "Material Icons"
                text: "\ue145"
                ToolTip.visible: hovered
                ToolTip.text: AppLocalizations.approveDeviceCode
                onClicked: {
                    codeField.text = ""
                    approveDialog.open()
                }
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: page.model.loading
        running: visible
    }
    Label {
        objectName: "linkedDevicesError"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: !page.model.loading && page.model.errorText.length > 0
        text: page.model.errorText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    Label {
        anchors.centerIn: parent
        visible: !page.model.loading && page.model.errorText.length === 0 && page.model.devices.length === 0
        text: AppLocalizations.noOtherDevices
        font.pixelSize: 16
        padding: 24
    }
    ListView {
        objectName: "linkedDevicesList"
        anchors.fill: parent
        visible: !page.model.loading && page.model.errorText.length === 0 && page.model.devices.length > 0
        model: page.model.devices
        delegate: ItemDelegate {
            id: row
            required property var modelData
            objectName: "linkedDevice_" + modelData.deviceId
            width: ListView.view.width
            contentItem: RowLayout {
                spacing: 16
                MaterialIcon {
                    text: page.iconText(row.modelData.icon)
                    color: AppTheme.colors.primary
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: row.modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 16
                        color: AppTheme.colors.bodyLarge
                    }
                    Label {
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        text: row.modelData.isCurrent ? AppLocalizations.thisDevice : row.modelData.platform
                        textFormat: Text.PlainText
                        color: AppTheme.colors.bodyMedium
                    }
                }
                Button {
                    objectName: "revoke_" + row.modelData.deviceId
                    visible: !row.modelData.isCurrent
                    flat: true
                    text: AppLocalizations.revoke
                    Material.foreground: AppTheme.colors.error
                    onClicked: {
                        page.pendingRevoke = row.modelData.deviceId
                        revokeDialog.open()
                    }
                }
            }
        }
    }

    Dialog {
        id: revokeDialog
        objectName: "revokeDialog"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 400)
        modal: true
        title: AppLocalizations.linkedDevicesTitle
        onAccepted: page.model.revoke(page.pendingRevoke)

        ColumnLayout {
            anchors.fill: parent
            spacing: 16
            Label {
                Layout.fillWidth: true
                text: AppLocalizations.revokeConfirm
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Button { objectName: "revokeCancel"; flat: true; text: AppLocalizations.cancel; onClicked: revokeDialog.reject() }
                Button {
                    objectName: "revokeConfirm"
                    flat: true
                    text: AppLocalizations.revoke
                    Material.foreground: AppTheme.colors.error
                    onClicked: revokeDialog.accept()
                }
            }
        }
    }

    Dialog {
        id: approveDialog
        objectName: "approveDialog"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 400)
        modal: true
        title: AppLocalizations.approveLinkTitle
        onOpened: codeField.forceActiveFocus()
        onAccepted: page.model.approve(codeField.text)

        ColumnLayout {
            anchors.fill: parent
            spacing: 16
            Label {
                Layout.fillWidth: true
                text: AppLocalizations.approveLinkText
                wrapMode: Text.Wrap
            }
            TextField {
                id: codeField
                objectName: "approveCodeField"
                Layout.fillWidth: true
                placeholderText: AppLocalizations.linkCodeLabel
                validator: RegularExpressionValidator { regularExpression: /[0-9 -]*/ }
                onAccepted: approveDialog.accept()
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Button { objectName: "approveCancel"; flat: true; text: AppLocalizations.cancel; onClicked: approveDialog.reject() }
                Button {
                    objectName: "approveConfirm"
                    highlighted: true
                    text: AppLocalizations.approve
                    onClicked: approveDialog.accept()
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
