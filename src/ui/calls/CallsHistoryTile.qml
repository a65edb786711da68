import QtQuick
import QtQuick.Layouts
import Talvo
import Talvo.Widgets

// One row of the calls history: the summary card of a call that has just ended (0), the heading
// of the voice chats (1), a live room (2) or a history entry (3).
Item {
    id: tile

    required property int kind
    required property string key
    required property string title
    required property string subtitle
    required property string detail
    required property int mediaType
    required property bool own

    objectName: "callsRow-" + key
    implicitHeight: kind === 1 ? heading.implicitHeight + 12 : kind === 0 ? summary.implicitHeight + 8 : 64

    Text {
        id: heading
        anchors.bottom: parent.bottom
        visible: tile.kind === 1
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.bold: true
        color: AppTheme.colors.primary
        text: tile.title
    }

    Rectangle {
        id: summary
        visible: tile.kind === 0
        width: parent.width
        implicitHeight: summaryColumn.implicitHeight + 32
        radius: 16
        color: AppTheme.colors.surfaceContainerHighest
        ColumnLayout {
            id: summaryColumn
            anchors.fill: parent
            anchors.margins: 16
            spacing: 6
            RowLayout {
                spacing: 10
                MaterialIcon {
                    color: AppTheme.colors.primary
                    text: tile.mediaType === 3 ? "\ue30c" : tile.mediaType === 2 ? "\ue04b" : "\ue0cd"
                }
                Text {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 20
                    font.bold: true
                    color: AppTheme.colors.titleMedium
                    text: tile.title
                }
            }
            Text {
                textFormat: Text.PlainText
                color: AppTheme.colors.bodyLarge
                text: tile.subtitle
            }
            Text {
                Layout.fillWidth: true
                visible: text.length > 0
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppTheme.colors.bodyMedium
                text: tile.detail
            }
        }
    }

    RowLayout {
        visible: tile.kind >= 2
        anchors.fill: parent
        spacing: 12
        AppAvatar {
            name: tile.title
            radius: 20
            kind: tile.kind === 2 ? AppAvatarKind.Group : tile.own ? AppAvatarKind.SavedMessages : AppAvatarKind.Person
            backgroundColor: AppTheme.colors.screenBackground
            surfaceColor: AppTheme.colors.surface
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 16
                color: AppTheme.colors.titleMedium
                text: tile.title
            }
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                color: AppTheme.colors.bodyMedium
                text: tile.subtitle
            }
        }
        Text {
            visible: tile.kind === 3
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: AppTheme.colors.labelSmall
            text: tile.detail
        }
    }
}
