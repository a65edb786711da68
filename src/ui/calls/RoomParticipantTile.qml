import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo
import Talvo.Widgets

// One participant of a group voice room: the avatar (in a filled circle while speaking), the name,
// the join time with the audio state, and an equaliser while speaking.
Item {
    id: tile

    required property string key
    required property string name
    required property string detail
    required property bool speaking
    required property string avatarPath

    objectName: key
    implicitHeight: 60

    RowLayout {
        anchors.fill: parent
        spacing: 12
        Rectangle {
            implicitWidth: 48
            implicitHeight: 48
            radius: 24
            color: tile.speaking ? AppTheme.colors.secondaryContainer : "transparent"
            AppAvatar {
                anchors.centerIn: parent
                name: tile.name
                imagePath: tile.avatarPath
                radius: 20
                backgroundColor: AppTheme.colors.screenBackground
                surfaceColor: AppTheme.colors.surface
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 16
                color: AppTheme.colors.titleMedium
                text: tile.name
            }
            Label {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                color: AppTheme.colors.bodyMedium
                text: tile.detail
            }
        }
        MaterialIcon {
            visible: tile.speaking
            color: AppTheme.colors.primary
            text: "\ue01d"
        }
    }
}
