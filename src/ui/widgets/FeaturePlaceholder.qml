import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo

// The centred icon, title and message of an empty list or screen; scrolls when space is short.
Flickable {
    id: placeholder

    property string icon
    property string title
    property string message

    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight + 48)
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    ColumnLayout {
        id: column
        width: Math.min(placeholder.width - 48, 360)
        x: (placeholder.width - width) / 2
        y: (placeholder.contentHeight - implicitHeight) / 2
        spacing: 12

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 72
            implicitHeight: 72
            radius: 20
            color: Qt.rgba(AppTheme.colors.primary.r, AppTheme.colors.primary.g, AppTheme.colors.primary.b, 0.12)

            MaterialIcon {
                anchors.centerIn: parent
                text: placeholder.icon
                size: 36
                color: AppTheme.colors.primary
            }
        }
        Label {
            Layout.fillWidth: true
            text: placeholder.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 22
            color: AppTheme.colors.titleMedium
        }
        Label {
            Layout.fillWidth: true
            text: placeholder.message
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: AppTheme.colors.bodyMedium
        }
    }
}
