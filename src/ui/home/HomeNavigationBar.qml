import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo

// The five tabs of the home screen with their icons and the unread badges.
Rectangle {
    id: bar

    required property HomeViewModel model

    implicitHeight: 64
    color: AppTheme.colors.surface

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        height: 1
        color: AppTheme.colors.divider
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Repeater {
            model: [
                { label: AppLocalizations.tabContacts, icon: "\ue7fc", selectedIcon: "\ue7fb", badge: "" },
                { label: AppLocalizations.tabCalls, icon: "\ue0cd", selectedIcon: "\ue0cd", badge: "" },
                { label: AppLocalizations.tabChats, icon: "\ue0cb", selectedIcon: "\ue0ca", badge: bar.model.chatsBadge },
                { label: AppLocalizations.tabTasks, icon: "\ue85d", selectedIcon: "\ue85d", badge: bar.model.tasksBadge },
                { label: AppLocalizations.tabSettings, icon: "\ue8b8", selectedIcon: "\ue8b8", badge: "" }
            ]

            delegate: ItemDelegate {
                id: item

                required property var modelData
                required property int index
                readonly property bool selected: bar.model.selectedTab === index
                readonly property color tint: selected ? AppTheme.colors.primary
                                                       : Qt.rgba(AppTheme.colors.onSurface.r, AppTheme.colors.onSurface.g,
                                                                 AppTheme.colors.onSurface.b, 0.5)

                objectName: "homeTab" + index
                Layout.fillWidth: true
                Layout.fillHeight: true
                onClicked: bar.model.selectTab(index)

                contentItem: ColumnLayout {
                    spacing: 2

                    Item {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: 28
                        implicitHeight: 26

                        MaterialIcon {
                            anchors.centerIn: parent
                            text: item.selected ? item.modelData.selectedIcon : item.modelData.icon
                            color: item.tint
                        }
                        Rectangle {
                            objectName: "homeTabBadge" + item.index
                            visible: item.modelData.badge !== ""
                            x: parent.width - width / 2
                            y: -2
                            height: 18
                            width: Math.max(18, badgeText.implicitWidth + 10)
                            radius: 9
                            color: AppTheme.chatColors.unreadBadge

                            Label {
                                id: badgeText
                                anchors.centerIn: parent
                                text: item.modelData.badge
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                color: "white"
                            }
                        }
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: item.modelData.label
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: item.tint
                    }
                }
            }
        }
    }
}
