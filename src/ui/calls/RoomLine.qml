import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo

// One plain line of text of the group voice room screen, wrapping.
Label {
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.pixelSize: 14
    color: AppTheme.colors.bodyMedium
    Layout.fillWidth: true
}
