import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo

// A settings switch with an optional icon, a title and an optional subtitle. It shows `value` as given and asks for
// a change through `requested`; the owner's value moves it.
ItemDelegate {
    id: row

    property string iconText
    property string title
    property string subtitle
    property bool value
    signal requested(bool on)

    Layout.fillWidth: true
    topPadding: 10
    bottomPadding: 10
    onClicked: row.requested(!row.value)
    contentItem: RowLayout {
        spacing: 16
        MaterialIcon {
            visible: row.iconText.length > 0
            text: row.iconText
            color: row.enabled ? AppTheme.colors.primary : AppTheme.colors.labelSmall
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.title
                wrapMode: Text.Wrap
                font.pixelSize: 16
                color: row.enabled ? AppTheme.colors.bodyLarge : AppTheme.colors.labelSmall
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
        Switch {
            objectName: row.objectName + "Switch"
            checked: row.value
            enabled: row.enabled
            // The position follows the owner's value, not the click.
            onToggled: {
                const wanted = checked
                checked = Qt.binding(() => row.value)
                row.requested(wanted)
            }
        }
    }
}
