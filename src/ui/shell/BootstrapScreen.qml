import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo

// The shell's view while it restores, connects or after a failure: a message with progress, or
// with "Retry".
Rectangle {
    id: screen
    objectName: "bootstrapScreen"

    property string message
    property bool retryVisible: false
    signal retryClicked()

    gradient: Gradient {
        GradientStop { position: 0.0; color: AppTheme.colors.screenBackground }
        GradientStop {
            position: 1.0
            color: Qt.tint(AppTheme.colors.screenBackground,
                           Qt.rgba(AppTheme.colors.primary.r, AppTheme.colors.primary.g, AppTheme.colors.primary.b, 0.10))
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 320)
        spacing: 20

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 112
            implicitHeight: 112
            radius: 28
            color: AppTheme.colors.surfaceContainerHighest

            Image {
                anchors.centerIn: parent
                width: 88
                height: 88
                source: "qrc:/Talvo/assets/bootstrap_owl.png"
                sourceSize.width: 176
                sourceSize.height: 176
                fillMode: Image.PreserveAspectFit
                // Shown once per start: keeping it in the process-wide cache gains nothing.
                cache: false
            }
        }
        BusyIndicator {
            objectName: "bootstrapProgress"
            Layout.alignment: Qt.AlignHCenter
            visible: !screen.retryVisible
            running: visible
        }
        MaterialIcon {
            Layout.alignment: Qt.AlignHCenter
            visible: screen.retryVisible
            text: "\ue2c1"
            size: 40
            color: AppTheme.colors.bodyMedium
        }
        Label {
            objectName: "bootstrapMessage"
            Layout.fillWidth: true
            text: screen.message
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 16
            color: AppTheme.colors.bodyLarge
        }
        Button {
            objectName: "bootstrapRetry"
            Layout.alignment: Qt.AlignHCenter
            visible: screen.retryVisible
            highlighted: true
            text: AppLocalizations.retry
            onClicked: screen.retryClicked()
        }
    }
}
