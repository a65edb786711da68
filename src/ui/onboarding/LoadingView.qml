import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo

// A spinner above a centred title and subtitle.
Item {
    id: view

    property string title
    property string subtitle

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        spacing: 12

        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: visible
        }
        Label {
            Layout.fillWidth: true
            text: view.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 22
            font.bold: true
            color: AppTheme.colors.bodyLarge
        }
        Label {
            Layout.fillWidth: true
            text: view.subtitle
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: AppTheme.colors.bodyMedium
        }
    }
}
