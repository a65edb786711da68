import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo

// The page on which this device joins an existing account by a short code that a signed-in
// device approves.
Page {
    id: page
    objectName: "linkDeviceScreen"

    required property AppShellViewModel shell
    readonly property LinkDeviceViewModel model: LinkDeviceViewModel { shell: page.shell }

    background: Rectangle { color: AppTheme.colors.screenBackground }
    Component.onCompleted: model.requestCode()

    Connections {
        target: page.model
        function onCloseRequested() {
            if (page.StackView.view && page.StackView.view.currentItem === page)
                page.StackView.view.pop()
        }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(parent.width - 48, 420)
            x: (parent.width - width) / 2
            spacing: 16

            Item { implicitHeight: 24 }
            MaterialIcon {
                Layout.alignment: Qt.AlignHCenter
                text: "\ue337"
                size: 64
                color: AppTheme.colors.primary
            }
            Label {
                Layout.fillWidth: true
                text: AppLocalizations.linkDeviceTitle
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 26
                font.bold: true
                color: AppTheme.colors.bodyLarge
            }
            Label {
                Layout.fillWidth: true
                text: AppLocalizations.linkDeviceReady
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: AppTheme.colors.bodyMedium
            }
            ErrorCard {
                objectName: "linkDeviceError"
                Layout.fillWidth: true
                visible: page.model.errorText.length > 0
                text: page.model.errorText
            }
            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                visible: page.model.requesting
                running: visible
            }
            ColumnLayout {
                Layout.fillWidth: true
                visible: !page.model.requesting && page.model.hasCode
                spacing: 8

                Label {
                    Layout.fillWidth: true
                    text: AppLocalizations.yourLinkCode
                    horizontalAlignment: Text.AlignHCenter
                    color: AppTheme.colors.bodyMedium
                }
                TextEdit {
                    objectName: "linkDeviceCode"
                    Layout.alignment: Qt.AlignHCenter
                    text: page.model.linkCode
                    readOnly: true
                    selectByMouse: true
                    font.family: "monospace"
                    font.pixelSize: 36
                    font.bold: true
                    font.letterSpacing: 6
                    color: AppTheme.colors.bodyLarge
                }
                Label {
                    Layout.fillWidth: true
                    text: AppLocalizations.linkCodeHint
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: AppTheme.colors.bodyMedium
                }
                Label {
                    objectName: "linkDeviceExpiry"
                    Layout.alignment: Qt.AlignHCenter
                    visible: page.model.remainingSeconds >= 1
                    text: page.model.expiryText
                    font.pixelSize: 18
                    color: page.model.remainingSeconds < 30 ? AppTheme.colors.error : AppTheme.colors.labelSmall
                }
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    visible: page.model.checking
                    BusyIndicator { implicitWidth: 24; implicitHeight: 24; running: parent.visible }
                    Label { text: AppLocalizations.waitingForApproval; color: AppTheme.colors.bodyMedium }
                }
            }
            Button {
                objectName: "linkDeviceRequest"
                Layout.fillWidth: true
                visible: !page.model.requesting && !page.model.hasCode
                highlighted: true
                text: AppLocalizations.requestNewCode
                onClicked: page.model.requestCode()
            }
            Button {
                objectName: "linkDeviceBack"
                Layout.fillWidth: true
                flat: true
                text: AppLocalizations.back
                onClicked: page.model.back()
            }
        }
    }
}
