import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Talvo
import Talvo.Widgets
import Talvo.Calls

// "Upload diagnostics" when the diagnostics show, and "How to fix" when the call's error has help.
Flow {
    id: buttons

    required property CallSupportViewModel support
    // Asks the page to show the recovery text.
    signal helpRequested()

    spacing: 8
    visible: support.diagnosticsShown || support.recoveryText.length > 0

    Button {
        objectName: "uploadDiagnostics"
        visible: buttons.support.diagnosticsShown
        enabled: !buttons.support.uploading
        flat: true
        contentItem: Row {
            spacing: 6
            BusyIndicator {
                visible: buttons.support.uploading
                running: visible
                width: 18
                height: 18
                padding: 0
            }
            MaterialIcon {
                visible: !buttons.support.uploading
                size: 18
                color: AppTheme.colors.primary
                text: "\ue2c3"
            }
            Text {
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: AppTheme.colors.primary
                text: buttons.support.uploadLabel
            }
        }
        onClicked: buttons.support.upload()
    }
    Button {
        objectName: "howToFix"
        visible: buttons.support.recoveryText.length > 0
        flat: true
        contentItem: Row {
            spacing: 6
            MaterialIcon {
                size: 18
                color: AppTheme.colors.primary
                text: "\ue887"
            }
            Text {
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: AppTheme.colors.primary
                text: buttons.support.howToFixLabel
            }
        }
        onClicked: buttons.helpRequested()
    }
}
