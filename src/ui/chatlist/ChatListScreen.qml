import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Widgets
import Talvo.ChatList

// The "Chats" tab: the search field over the conversations (or the global search while a query is
// typed), the creation buttons in the bar, pin and delete from the long-press sheet or a swipe.
Page {
    id: screen
    objectName: "chatListScreen"

    required property ChatSessionHandle chat
    readonly property ChatListScreenViewModel viewModel: ChatListScreenViewModel { chat: screen.chat }
    // The row waiting for the delete confirmation, to spring back unless it went.
    property var pendingSwipe: null
    property var pendingId: 0

    background: Rectangle { color: AppTheme.colors.screenBackground }
    Component.onCompleted: viewModel.start()

    function askDelete(conversationId, row) {
        const question = viewModel.deleteQuestion(conversationId)
        if (question.length === 0) {
            if (row)
                row.swipe.close()
            return
        }
        pendingSwipe = row
        pendingId = conversationId
        confirm.text = question
        confirm.open()
    }

    Connections {
        target: screen.viewModel
        function onNotice(text) { notice.show(text) }
        function onGroupDialogRequested(candidates) { groupDialog.openWith(candidates) }
        function onDeleteFinished(conversationId, deleted) {
            if (conversationId === screen.pendingId && screen.pendingSwipe && !deleted)
                screen.pendingSwipe.swipe.close()
            if (conversationId === screen.pendingId)
                screen.pendingSwipe = null
        }
    }

    header: ToolBar {
        background: Rectangle { color: AppTheme.colors.titleBar }
        RowLayout {
            anchors.fill: parent
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                text: ChatListStrings.chats
                font.pixelSize: 20
                font.weight: Font.Medium
                color: AppTheme.colors.onTitleBar
            }
            ToolButton {
                objectName: "newChannelButton"
                contentItem: MaterialIcon { text: "\uef49"; color: AppTheme.colors.onTitleBar }
                ToolTip.text: ChatListStrings.newChannel
                ToolTip.visible: hovered
                onClicked: screen.openChannelDialog()
            }
            ToolButton {
                objectName: "newGroupButton"
                contentItem: MaterialIcon { text: "\ue7f0"; color: AppTheme.colors.onTitleBar }
                ToolTip.text: ChatListStrings.newGroup
                ToolTip.visible: hovered
                onClicked: screen.openGroupDialog()
            }
        }
    }

    function openChannelDialog() {
        if (viewModel.canCreate())
            channelDialog.openEmpty()
    }
    function openGroupDialog() { viewModel.prepareGroupDialog() }
    // As if typed into the search field.
    function setQueryText(text) {
        searchBar.text = text
        viewModel.query = text
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ListSearchBar {
            id: searchBar
            objectName: "chatListSearch"
            Layout.fillWidth: true
            hintText: ChatListStrings.search
            clearText: ChatListStrings.clear
            cancelText: ChatListStrings.cancel
            onEdited: (text) => screen.viewModel.query = text
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                visible: screen.viewModel.loading
                running: visible
            }
            ListView {
                id: list
                objectName: "chatListView"
                anchors.fill: parent
                clip: true
                ListKeyboard.enabled: true
                visible: !screen.viewModel.loading && !screen.viewModel.searching && count > 0
                model: screen.viewModel.conversations
                delegate: ChatListTile {
                    id: row
                    required property var model
                    required property int index
                    readonly property var conversationId: model.conversationId

                    objectName: "chatRow-" + conversationId
                    width: ListView.view.width
                    typeIcon: row.model.typeIcon
                    title: row.model.title
                    subtitle: row.model.subtitle
                    timeLabel: row.model.timeLabel
                    unreadCount: row.model.unreadCount
                    isPinned: row.model.pinned
                    isOnline: row.model.online
                    hasPrivateNote: row.model.privateNote
                    avatarKind: row.model.avatarKind
                    avatarImagePath: row.model.avatarPath
                    swipe.enabled: !row.model.savedMessages
                    swipe.right: Rectangle {
                        width: parent.width
                        height: parent.height
                        color: AppTheme.colors.error
                        MaterialIcon {
                            anchors.right: parent.right
                            anchors.rightMargin: 24
                            anchors.verticalCenter: parent.verticalCenter
                            text: "\ue872"
                            color: AppTheme.colors.onError
                        }
                    }
                    swipe.onCompleted: screen.askDelete(row.conversationId, row)
                    onClicked: {
                        // Leaving the conversation finds the keyboard on this row.
                        if (screen.viewModel.openConversation(row.conversationId, row.title))
                            list.ListKeyboard.returnTo(row.index)
                    }
                    onLongPressed: actions.openFor(row.conversationId)

                    Rectangle {
                        anchors.bottom: parent.bottom
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: 80
                        height: 1
                        color: AppTheme.colors.divider
                    }
                }
            }
            Loader {
                id: searchBody
                objectName: "globalSearchSlot"
                anchors.fill: parent
                active: !screen.viewModel.loading && screen.viewModel.searching
                sourceComponent: GlobalSearchResults {
                    viewModel: screen.viewModel
                    onConversationLongPressed: (conversationId) => actions.openFor(conversationId)
                }
            }
            FeaturePlaceholder {
                anchors.fill: parent
                visible: !screen.viewModel.loading && !screen.viewModel.searching && list.count === 0
                icon: "\ue0ca"
                title: ChatListStrings.noChatsYet
                message: ChatListStrings.noChatsMessage
            }
        }
    }

    Drawer {
        id: actions
        objectName: "chatActionsSheet"
        property var conversationId: 0
        property var entries: []
        function openFor(id) {
            conversationId = id
            entries = screen.viewModel.actionsFor(id)
            open()
        }
        edge: Qt.BottomEdge
        width: screen.width
        height: Math.min(sheetColumn.implicitHeight + 24, screen.height * 0.8)
        Column {
            id: sheetColumn
            width: parent.width
            topPadding: 12
            Repeater {
                model: actions.entries
                ItemDelegate {
                    required property var modelData
                    objectName: "chatAction-" + modelData.choice
                    width: sheetColumn.width
                    text: modelData.text
                    onClicked: {
                        const id = actions.conversationId
                        actions.close()
                        if (modelData.choice === 1)
                            screen.viewModel.togglePin(id)
                        else
                            screen.askDelete(id, null)
                    }
                }
            }
        }
    }

    ListDialog {
        id: confirm
        objectName: "deleteChatDialog"
        property alias text: confirmLabel.text
        title: ChatListStrings.deleteAction
        ColumnLayout {
            width: Math.min(screen.width - 96, 360)
            Label {
                id: confirmLabel
                objectName: "deleteChatQuestion"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "deleteChatCancel"
                flat: true
                text: ChatListStrings.cancel
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "deleteChatConfirm"
                flat: true
                text: ChatListStrings.deleteAction
                Material.foreground: AppTheme.colors.error
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: screen.viewModel.deleteConversation(screen.pendingId)
        onRejected: {
            if (screen.pendingSwipe)
                screen.pendingSwipe.swipe.close()
            screen.pendingSwipe = null
        }
    }

    CreateGroupDialog {
        id: groupDialog
        onCreate: (title, uins) => screen.viewModel.createGroup(title, uins)
    }
    CreateChannelDialog {
        id: channelDialog
        onCreate: (title) => screen.viewModel.createChannel(title)
    }

    FloatingNotice {
        id: notice
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
    }
}
