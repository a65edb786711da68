import QtQuick
import QtQuick.Layouts
import Talvo

// The five tabs of the home screen with the unread badges.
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

        HomeNavItem {
            objectName: "homeTab0"
            Layout.fillWidth: true
            label: AppLocalizations.tabContacts
            icon: "\ue7fc"
            selectedIcon: "\ue7fb"
            selected: bar.model.selectedTab === 0
            onClicked: bar.model.selectedTab = 0
        }
        HomeNavItem {
            objectName: "homeTab1"
            Layout.fillWidth: true
            label: AppLocalizations.tabCalls
            icon: "\ue0cd"
            selectedIcon: "\ue0cd"
            selected: bar.model.selectedTab === 1
            onClicked: bar.model.selectedTab = 1
        }
        HomeNavItem {
            objectName: "homeTab2"
            Layout.fillWidth: true
            label: AppLocalizations.tabChats
            icon: "\ue0cb"
            selectedIcon: "\ue0ca"
            badge: bar.model.chatsBadge
            selected: bar.model.selectedTab === 2
            onClicked: bar.model.selectedTab = 2
        }
        HomeNavItem {
            objectName: "homeTab3"
            Layout.fillWidth: true
            label: AppLocalizations.tabTasks
            icon: "\ue85d"
            selectedIcon: "\ue85d"
            badge: bar.model.tasksBadge
            selected: bar.model.selectedTab === 3
            onClicked: bar.model.selectedTab = 3
        }
        HomeNavItem {
            objectName: "homeTab4"
            Layout.fillWidth: true
            label: AppLocalizations.tabSettings
            icon: "\ue8b8"
            selectedIcon: "\ue8b8"
            dot: bar.model.updateAvailable
            selected: bar.model.selectedTab === 4
            onClicked: bar.model.selectedTab = 4
        }
    }
}
