import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo

// One tab of the home screen's navigation: its icon (filled while selected), its label and a badge.
Item {
    id: item

    property string label
    property string icon
    property string selectedIcon
    property string badge
    property bool dot: false
    property bool selected: false
    readonly property color tint: selected ? AppTheme.colors.primary
                                           : Qt.rgba(AppTheme.colors.onSurface.r, AppTheme.colors.onSurface.g,
                                                     AppTheme.colors.onSurface.b, 0.5)
    signal clicked()
    // Only Tab focuses a tab (a click leaves the focus where it was), so the focus ring shows for it.
    readonly property bool visualFocus: activeFocus

    implicitHeight: 64
    activeFocusOnTab: true
    Accessible.role: Accessible.PageTab
    Accessible.name: label
    Keys.onSpacePressed: item.clicked()
    Keys.onReturnPressed: item.clicked()
    Keys.onEnterPressed: item.clicked()

    MouseArea {
        anchors.fill: parent
        onClicked: item.clicked()
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 2

        Item {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 28
            implicitHeight: 26

            MaterialIcon {
                anchors.centerIn: parent
                text: item.selected ? item.selectedIcon : item.icon
                color: item.tint
            }
            Rectangle {
                objectName: item.objectName + "Badge"
                visible: item.badge !== ""
                x: parent.width - width / 2
                y: -2
                height: 18
                width: Math.max(18, badgeLabel.implicitWidth + 10)
                radius: 9
                color: AppTheme.chatColors.unreadBadge

                Label {
                    id: badgeLabel
                    anchors.centerIn: parent
                    text: item.badge
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: "white"
                }
            }
            Rectangle {
                visible: item.dot
                x: parent.width - 6
                y: 0
                width: 10
                height: 10
                radius: 5
                color: AppTheme.colors.error
            }
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: item.label
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: item.tint
        }
    }
}
