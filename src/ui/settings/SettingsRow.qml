import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo

// One entry of a settings list: an icon, a title with an optional subtitle, the setting's current
// value at the end when it has one, and a chevron when it leads to a further page.
ItemDelegate {
    id: row

    property string iconText
    property string title
    property string subtitle
    property string value
    property bool chevron: false
    property color accent: AppTheme.colors.primary
    property color titleColor: AppTheme.colors.bodyLarge

    Layout.fillWidth: true
    topPadding: 10
    bottomPadding: 10
    contentItem: RowLayout {
        spacing: 16
        MaterialIcon {
            visible: row.iconText.length > 0
            text: row.iconText
            color: row.enabled ? row.accent : AppTheme.colors.labelSmall
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.title
                elide: Text.ElideRight
                font.pixelSize: 16
                color: row.enabled ? row.titleColor : AppTheme.colors.labelSmall
            }
            Label {
                Layout.fillWidth: true
                visible: row.subtitle.length > 0
                text: row.subtitle
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: AppTheme.colors.bodyMedium
            }
        }
        Label {
            objectName: row.objectName + "Value"
            visible: row.value.length > 0
            text: row.value
            textFormat: Text.PlainText
            font.pixelSize: 15
            color: row.enabled ? AppTheme.colors.primary : AppTheme.colors.labelSmall
        }
        MaterialIcon {
            visible: row.chevron
            text: "\ue5cc"
            color: AppTheme.colors.bodyMedium
        }
    }
}
