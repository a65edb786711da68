import QtQuick
import QtQuick.Layouts
import Talvo
import Talvo.Widgets

// The card at the top of an info page: avatar, title, subtitle and an optional pill-shaped badge.
// The theme has no separate high container colour; the highest one keeps the card off a white page.
Rectangle {
    id: header

    property string title
    property string subtitle
    property int avatarKind: AppAvatarKind.Person
    property string avatarImagePath
    property string badgeText
    property bool isOnline: false
    readonly property bool badgeShown: badgeText.trim() !== ""

    radius: 28
    color: AppTheme.colors.surfaceContainerHighest
    implicitHeight: column.implicitHeight + 40

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 20
        spacing: 8

        AppAvatar {
            Layout.alignment: Qt.AlignHCenter
            radius: 42
            name: header.title
            kind: header.avatarKind
            imagePath: header.avatarImagePath
            isOnline: header.isOnline
            backgroundColor: header.color
            surfaceColor: AppTheme.colors.surface
        }
        Text {
            objectName: "infoHeaderTitle"
            Layout.fillWidth: true
            text: header.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: AppTheme.colors.onSurface
            font.pixelSize: 24
            font.weight: Font.Bold
        }
        Text {
            objectName: "infoHeaderSubtitle"
            Layout.fillWidth: true
            visible: text !== ""
            text: header.subtitle
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: AppTheme.colors.bodyMedium
            font.pixelSize: 14
        }
        Rectangle {
            objectName: "infoHeaderBadge"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: column.width
            visible: header.badgeShown
            radius: height / 2
            color: AppTheme.colors.secondaryContainer
            implicitWidth: badgeLabel.implicitWidth + 24
            implicitHeight: badgeLabel.implicitHeight + 8
            Text {
                id: badgeLabel
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 24)
                text: header.badgeText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: AppTheme.colors.onSecondaryContainer
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
        }
    }
}
