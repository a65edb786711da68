import QtQuick
import QtQuick.Layouts
import Talvo

// The title and the subtitle of a calls history tile, one line each.
ColumnLayout {
    property string title
    property string subtitle

    spacing: 2
    Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 16
        color: AppTheme.colors.titleMedium
        text: parent.title
    }
    Text {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 13
        color: AppTheme.colors.bodyMedium
        text: parent.subtitle
    }
}
