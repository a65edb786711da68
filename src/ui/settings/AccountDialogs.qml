import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo

// The account dialogs of the settings screen: the recovery secret, the contact QR code, the guest
// PIN and the delete-account confirmation. The screen calls the open functions.
Item {
    id: dialogs

    required property AppShellViewModel shell
    property AccountActionRunner runner
    readonly property AccountDialogsViewModel model: AccountDialogsViewModel {
        shell: dialogs.shell
        runner: dialogs.runner
    }
    signal notice(string text)

    function showSecret() { secretDialog.open() }
    function showQrCode() { qrDialog.open() }
    function showInvite() { model.createInvite() }
    function showOblivion() {
        oblivionField.text = ""
        oblivionDialog.open()
    }

    Connections {
        target: dialogs.model
        function onNotice(text) { dialogs.notice(text) }
        function onInviteReady(pin, expiresText) {
            invitePin.text = pin
            inviteExpiry.text = AppLocalizations.expiresIn + expiresText
            inviteDialog.open()
        }
    }
    Connections {
        target: dialogs.model.fileDialog
        function onRequested(nameFilters, suggestedName) {
            saveDialog.nameFilters = nameFilters
            saveDialog.currentFile = "file:///" + suggestedName
            saveDialog.open()
        }
    }
    FilePicker {
        id: saveDialog
        saving: true
        onAccepted: dialogs.model.fileDialog.answer(selectedFile)
        onRejected: dialogs.model.fileDialog.answer("")
    }

    Dialog {
        id: secretDialog
        objectName: "recoverySecretDialog"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 440)
        modal: true
        title: AppLocalizations.recoverySecretTitle

        ColumnLayout {
            anchors.fill: parent
            spacing: 12
            Label {
                Layout.fillWidth: true
                text: AppLocalizations.recoverySecretKeepSafe
                wrapMode: Text.Wrap
            }
            Rectangle {
                Layout.fillWidth: true
                radius: 8
                color: AppTheme.colors.surfaceContainerHighest
                implicitHeight: secretText.implicitHeight + 24
                TextEdit {
                    id: secretText
                    objectName: "recoverySecretText"
                    anchors.fill: parent
                    anchors.margins: 12
                    text: dialogs.model.recoverySecret
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    font.family: "monospace"
                    font.pixelSize: 16
                    font.letterSpacing: 2
                    color: AppTheme.colors.bodyLarge
                }
            }
            Label {
                Layout.fillWidth: true
                text: AppLocalizations.recoverySecretNote
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppTheme.colors.bodyMedium
            }
            Button {
                objectName: "copySecret"
                Layout.fillWidth: true
                flat: true
                text: AppLocalizations.copySecret
                onClicked: {
                    secretDialog.close()
                    dialogs.model.copySecret()
                }
            }
            Button {
                Layout.fillWidth: true
                flat: true
                text: AppLocalizations.shareRecoveryKit
                onClicked: {
                    secretDialog.close()
                    dialogs.model.shareRecoveryKit()
                }
            }
            Button {
                Layout.alignment: Qt.AlignRight
                highlighted: true
                text: AppLocalizations.ok
                onClicked: secretDialog.close()
            }
        }
    }

    Dialog {
        id: qrDialog
        objectName: "qrCodeDialog"
        anchors.centerIn: parent
        modal: true
        title: AppLocalizations.myQrCode
        standardButtons: Dialog.NoButton

        ColumnLayout {
            spacing: 12
            ContactQrCode {
                objectName: "contactQrCode"
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 220
                implicitHeight: 220
                text: dialogs.model.contactCode
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "UIN " + dialogs.model.uin
                font.bold: true
            }
            Label {
                Layout.preferredWidth: 260
                text: AppLocalizations.qrHint
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppTheme.colors.bodyMedium
            }
            Button {
                Layout.alignment: Qt.AlignRight
                highlighted: true
                text: AppLocalizations.ok
                onClicked: qrDialog.close()
            }
        }
    }

    Dialog {
        id: inviteDialog
        objectName: "inviteDialog"
        anchors.centerIn: parent
        modal: true
        title: AppLocalizations.guestPinTitle

        ColumnLayout {
            spacing: 12
            TextEdit {
                id: invitePin
                objectName: "invitePin"
                Layout.alignment: Qt.AlignHCenter
                readOnly: true
                selectByMouse: true
                font.pixelSize: 32
                font.bold: true
                font.letterSpacing: 6
                color: AppTheme.colors.bodyLarge
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: AppLocalizations.shareWithGuest
            }
            Label {
                id: inviteExpiry
                Layout.alignment: Qt.AlignHCenter
                font.pixelSize: 12
                color: AppTheme.colors.bodyMedium
            }
            Button {
                Layout.alignment: Qt.AlignRight
                highlighted: true
                text: AppLocalizations.ok
                onClicked: inviteDialog.close()
            }
        }
    }

    Dialog {
        id: oblivionDialog
        objectName: "oblivionDialog"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        modal: true
        title: AppLocalizations.oblivionTitle
        onOpened: oblivionField.forceActiveFocus()

        function submit() {
            if (dialogs.model.confirms(oblivionField.text)) {
                oblivionField.focus = false
                oblivionDialog.close()
                dialogs.model.deleteAccount()
            }
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 12
            Label {
                Layout.fillWidth: true
                text: AppLocalizations.oblivionWarning
                wrapMode: Text.Wrap
            }
            TextField {
                id: oblivionField
                objectName: "oblivionField"
                Layout.fillWidth: true
                placeholderText: AppLocalizations.oblivionFieldLabel
                onAccepted: oblivionDialog.submit()
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Button {
                    flat: true
                    text: AppLocalizations.cancel
                    onClicked: oblivionDialog.close()
                }
                Button {
                    objectName: "oblivionConfirm"
                    flat: true
                    enabled: dialogs.model.confirms(oblivionField.text)
                    text: AppLocalizations.deleteForever
                    Material.foreground: AppTheme.colors.error
                    onClicked: oblivionDialog.submit()
                }
            }
        }
    }
}
