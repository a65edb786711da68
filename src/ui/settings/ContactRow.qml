import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo
import Talvo.Widgets

// A contact of the privacy page: avatar, name and a second line (its policy or its UIN).
ItemDelegate {
    id: row

    // uin, name, subtitle, avatarPath
    required property var contact
    property bool chevron: false

    Layout.fillWidth: true
    topPadding: 8
    bottomPadding: 8
    contentItem: RowLayout {
        spacing: 16
        AppAvatar {
            implicitWidth: 48
            implicitHeight: 48
            name: row.contact.name
            radius: 24
            imagePath: row.contact.avatarPath
            backgroundColor: AppTheme.colors.screenBackground
            surfaceColor: AppTheme.colors.surface
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.contact.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 16
                color: AppTheme.colors.bodyLarge
            }
            Label {
                Layout.fillWidth: true
                text: row.contact.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                color: AppTheme.colors.bodyMedium
            }
        }
        MaterialIcon {
            visible: row.chevron
            text: "\ue5cc"
            color: AppTheme.colors.bodyMedium
        }
    }
}
