import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo

// A heading inside a settings list, with an optional explanation below it.
ColumnLayout {
    id: section

    property string title
    property string subtitle

    Layout.fillWidth: true
    Layout.topMargin: 12
    Layout.leftMargin: 16
    Layout.rightMargin: 16
    spacing: 4
    Label {
        Layout.fillWidth: true
        text: section.title
        font.pixelSize: 14
        font.weight: Font.Medium
        color: AppTheme.colors.primary
    }
    Label {
        Layout.fillWidth: true
        visible: section.subtitle.length > 0
        text: section.subtitle
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: AppTheme.colors.bodyMedium
    }
}
