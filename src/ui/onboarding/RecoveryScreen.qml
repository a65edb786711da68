import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo

// The page that brings the account back from its UIN and recovery secret, typed or from a kit file.
Page {
    id: page
    objectName: "recoveryScreen"

    required property AppShellViewModel shell
    readonly property RecoveryViewModel model: RecoveryViewModel { shell: page.shell }

    background: Rectangle { color: AppTheme.colors.screenBackground }

    Connections {
        target: page.model
        function onCloseRequested() {
            if (page.StackView.view && page.StackView.view.currentItem === page)
                page.StackView.view.pop()
        }
        function onNotice(text) { notice.show(text) }
    }
    Connections {
        target: page.model.fileDialog
        function onRequested(nameFilters, suggestedName) {
            kitDialog.nameFilters = nameFilters
            kitDialog.open()
        }
    }
    FilePicker {
        id: kitDialog
        onAccepted: page.model.fileDialog.answer(selectedFile)
        onRejected: page.model.fileDialog.answer("")
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(parent.width - 48, 420)
            x: (parent.width - width) / 2
            spacing: 14

            Item { implicitHeight: 24 }
            MaterialIcon {
                Layout.alignment: Qt.AlignHCenter
                text: "\ue8b3"
                size: 64
                color: AppTheme.colors.primary
            }
            Label {
                Layout.fillWidth: true
                text: AppLocalizations.recoveryTitle
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 26
                font.bold: true
                color: AppTheme.colors.bodyLarge
            }
            Label {
                Layout.fillWidth: true
                text: AppLocalizations.recoveryIntro
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: AppTheme.colors.bodyMedium
            }
            Button {
                objectName: "recoveryImport"
                Layout.fillWidth: true
                enabled: !page.model.busy && !page.model.importing
                text: AppLocalizations.importRecoveryKit
                onClicked: page.model.importKit()
                MaterialIcon {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !page.model.importing
                    text: "\ue24d"
                    size: 20
                    color: AppTheme.colors.primary
                }
                BusyIndicator {
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    visible: page.model.importing
                    running: visible
                }
            }
            Rectangle {
                Layout.fillWidth: true
                radius: 8
                color: AppTheme.colors.surfaceContainerHighest
                implicitHeight: serverLabel.implicitHeight + 20
                Label {
                    id: serverLabel
                    objectName: "recoveryServer"
                    anchors.fill: parent
                    anchors.margins: 10
                    text: AppLocalizations.serverLabel + ": " + page.model.serverText
                    textFormat: Text.PlainText
                    color: AppTheme.colors.bodyMedium
                }
            }
            ErrorCard {
                objectName: "recoveryError"
                Layout.fillWidth: true
                visible: page.model.errorText.length > 0
                text: page.model.errorText
            }
            TextField {
                objectName: "recoveryUin"
                Layout.fillWidth: true
                placeholderText: "UIN"
                inputMethodHints: Qt.ImhDigitsOnly
                validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                text: page.model.uin
                onTextEdited: page.model.uin = text
                onAccepted: page.model.submit()
                Component.onCompleted: forceActiveFocus()
            }
            TextField {
                objectName: "recoverySecret"
                Layout.fillWidth: true
                placeholderText: AppLocalizations.recoverySecretLabel + "  XXXX-XXXX-XXXX-XXXX"
                inputMethodHints: Qt.ImhPreferUppercase
                text: page.model.recoverySecret
                onTextEdited: page.model.recoverySecret = text
                onAccepted: page.model.submit()
            }
            Button {
                objectName: "recoverySubmit"
                Layout.fillWidth: true
                highlighted: true
                enabled: !page.model.busy
                text: page.model.busy ? AppLocalizations.connecting : AppLocalizations.restoreAccount
                onClicked: page.model.submit()
            }
            Button {
                Layout.fillWidth: true
                flat: true
                enabled: !page.model.busy
                text: AppLocalizations.back
                onClicked: page.model.back()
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
