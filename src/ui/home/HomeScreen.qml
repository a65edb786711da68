import QtQuick
import QtQuick.Layouts
import Talvo

// The signed-in account's main screen: banners on top, the selected tab, the call overlay over
// it and the bottom navigation.
Rectangle {
    id: screen
    objectName: "homeScreen"

    required property ChatSessionHandle chat
    required property AppShellViewModel shell
    readonly property HomeViewModel model: HomeViewModel { chat: screen.chat }
    readonly property HomeViewModel viewModel: model

    color: AppTheme.colors.screenBackground

    Connections {
        target: screen.model
        function onNotice(text) { notice.show(text) }
    }
    // Where the host's questions show, asked from this screen or a page over it: each prompt puts
    // itself over whichever page is on top.
    HostPromptSlot {
        objectName: "homePromptSlot"
    }
    // The page stack's back gesture while the home screen is its page.
    function goBack() { screen.model.back() }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ConnectionBanner {
            objectName: "homeConnectionBanner"
            Layout.fillWidth: true
            connectionState: screen.model.connectionState
            serverName: screen.chat ? screen.chat.serverName : ""
        }
        ViewSlot {
            objectName: "hostBannerSlot"
            Layout.fillWidth: true
            active: screen.model.hostBannerVisible
            visible: screen.model.hostBannerVisible
            viewName: "RemoteDesktopHostBanner"
            placeholderShown: false
            viewProperties: ({ home: screen.model, peerTitle: screen.model.hostBannerTitle,
                               statuses: screen.model.hostBannerStatuses })
        }
        StackLayout {
            id: tabs
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: screen.model.selectedTab

            TabSlot {
                current: tabs.currentIndex === 0
                viewName: "ContactsScreen"
                viewProperties: ({ chat: screen.chat })
                placeholderIcon: "\ue7fb"
                placeholderTitle: AppLocalizations.tabContacts
            }
            TabSlot {
                current: tabs.currentIndex === 1
                viewName: "CallsScreen"
                viewProperties: ({ chat: screen.chat })
                placeholderIcon: "\ue0cd"
                placeholderTitle: AppLocalizations.tabCalls
            }
            TabSlot {
                current: tabs.currentIndex === 2
                viewName: "ChatListScreen"
                viewProperties: ({ chat: screen.chat })
                placeholderIcon: "\ue0ca"
                placeholderTitle: AppLocalizations.tabChats
            }
            TabSlot {
                current: tabs.currentIndex === 3
                viewName: "TasksScreen"
                viewProperties: ({ chat: screen.chat, ownUin: screen.chat ? screen.chat.uin : "" })
                placeholderIcon: "\ue85d"
                placeholderTitle: AppLocalizations.tabTasks
            }
            TabSlot {
                current: tabs.currentIndex === 4
                viewName: "SettingsScreen"
                viewProperties: ({ chat: screen.chat, shell: screen.shell })
                placeholderIcon: "\ue8b8"
                placeholderTitle: AppLocalizations.tabSettings
            }
        }
        HomeNavigationBar {
            Layout.fillWidth: true
            model: screen.model
        }
    }

    ViewSlot {
        objectName: "callOverlaySlot"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 72
        // Built only while shown: most of the time there is no call.
        active: screen.model.callOverlayVisible
        visible: screen.model.callOverlayVisible
        viewName: "CallOverlay"
        placeholderShown: false
        // The overlay's "open" is the home screen's openFullscreenCallScreen().
        viewProperties: ({ chat: screen.chat, home: screen.model, call: screen.model.currentCall,
                           desktop: screen.model.currentDesktop })
    }

    FloatingNotice {
        id: notice
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 88
    }
}
