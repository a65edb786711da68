import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Widgets
import Talvo.Info

// One person's profile: header, quick actions, the private conversation's card and counters, and
// the groups both share.
Page {
    id: page
    objectName: "userProfileScreen"

    required property ChatSessionHandle chat
    property string uin
    property string selfUin
    // title (Page's own): the name the opener knew, the conversation's title.
    property var conversationId: 0
    readonly property UserProfileScreenViewModel viewModel: UserProfileScreenViewModel {
        chat: page.chat
        uin: page.uin
        selfUin: page.selfUin !== "" ? page.selfUin : (page.chat ? page.chat.uin : "")
        fallbackName: page.title
    }
    readonly property var texts: viewModel.texts

    component CardDivider: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: AppTheme.colors.divider
    }
    component CardRow: ItemDelegate {
        id: cardRow
        property string label
        property string detail
        property bool tappable: true
        width: parent ? parent.width : 0
        hoverEnabled: tappable
        down: tappable && pressed
        leftPadding: 16
        rightPadding: 16
        background: Rectangle { color: cardRow.down ? Qt.alpha(AppTheme.colors.onSurface, 0.08) : "transparent" }
        contentItem: ColumnLayout {
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: cardRow.label
                font.pixelSize: 16
                color: AppTheme.colors.titleMedium
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                visible: text !== ""
                text: cardRow.detail
                font.pixelSize: 14
                color: AppTheme.colors.bodyMedium
                elide: Text.ElideRight
            }
        }
    }

    background: Rectangle { color: AppTheme.colors.screenBackground }
    Component.onCompleted: viewModel.start()

    Connections {
        target: page.viewModel
        function onNotice(text) { notice.show(text) }
        function onSearchSheetRequested(sheet) {
            const shown = searchSheet.createObject(page, { model: sheet })
            shown.closed.connect(shown.destroy)
            shown.open()
        }
    }

    header: ToolBar {
        contentHeight: 48
        background: Rectangle { color: AppTheme.colors.titleBar }
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "profileBackButton"
                visible: page.StackView.view !== null
                contentItem: MaterialIcon { text: "\ue5c4"; color: AppTheme.colors.onTitleBar }
                onClicked: page.StackView.view.pop()
            }
            Label {
                objectName: "profileTitle"
                Layout.fillWidth: true
                Layout.leftMargin: page.StackView.view !== null ? 0 : 16
                text: page.viewModel.displayName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 20
                font.weight: Font.Medium
                color: AppTheme.colors.onTitleBar
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: page.viewModel.loading
        running: visible
    }

    Flickable {
        id: scroller
        objectName: "profileScroller"
        anchors.fill: parent
        visible: !page.viewModel.loading
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 16

            InfoSurfaceHeader {
                objectName: "profileHeader"
                Layout.fillWidth: true
                title: page.viewModel.displayName
                subtitle: page.viewModel.presenceLabel
                avatarKind: AppAvatarKind.Person
                avatarImagePath: page.viewModel.avatarPath
                badgeText: page.viewModel.badge
                isOnline: page.viewModel.online
            }
            InfoActionStrip {
                objectName: "profileActions"
                Layout.fillWidth: true
                items: {
                    const vm = page.viewModel
                    const list = [
                        { icon: "\ue0b0", label: page.texts.call, tapAction: () => vm.call(1) },
                        { icon: "\ue04b", label: page.texts.video, tapAction: () => vm.call(2) },
                        { icon: "\ue7f4", label: page.texts.notifications, tapAction: () => vm.openNotifications() },
                        { icon: "\ue8b6", label: page.texts.search, tapAction: () => vm.searchInConversation() },
                        { icon: "\ue85d", label: page.texts.tasks, tapAction: () => vm.openTasks() }
                    ]
                    if (vm.encryptionAvailable)
                        list.push({ icon: "\ue897", label: page.texts.encryption, tapAction: () => encryption.open() })
                    list.push({ icon: "\ue5d4", label: page.texts.more, tapAction: () => more.openSheet() })
                    return list
                }
            }
            InfoSectionCard {
                Layout.fillWidth: true
                CardRow {
                    objectName: "profileOpenChat"
                    label: page.texts.openChat
                    onClicked: page.viewModel.openChat()
                }
                CardDivider {}
                CardRow { label: page.texts.uin; detail: page.uin; tappable: false }
                CardDivider {}
                CardRow { label: page.texts.lastSeen; detail: page.viewModel.presenceLabel; tappable: false }
                CardDivider {}
                CardRow {
                    objectName: "profileNotifications"
                    label: page.texts.notifications
                    detail: page.viewModel.notificationSummary
                    onClicked: page.viewModel.openNotifications()
                }
            }
            InfoStatsGrid {
                objectName: "profileStats"
                Layout.fillWidth: true
                items: page.viewModel.stats.map((tile, i) => i === 0 ? Object.assign({ tapAction: () => page.viewModel.openChat() }, tile)
                                                                      : tile)
            }
            Label {
                text: page.texts.commonGroups
                font.bold: true
                font.pixelSize: 16
                color: AppTheme.colors.titleMedium
            }
            InfoSectionCard {
                objectName: "profileCommonGroups"
                Layout.fillWidth: true
                CardRow {
                    visible: page.viewModel.commonGroups.length === 0
                    label: page.texts.noCommonGroups
                    tappable: false
                }
                Repeater {
                    model: page.viewModel.commonGroups
                    Column {
                        id: groupEntry
                        required property var modelData
                        required property int index
                        width: parent ? parent.width : 0
                        CardDivider { visible: groupEntry.index > 0 }
                        ItemDelegate {
                            objectName: "commonGroup-" + groupEntry.modelData.id
                            width: parent.width
                            leftPadding: 16
                            onClicked: page.viewModel.openCommonGroup(groupEntry.modelData.id)
                            contentItem: RowLayout {
                                spacing: 12
                                AppAvatar {
                                    radius: 22
                                    name: groupEntry.modelData.title
                                    kind: AppAvatarKind.Group
                                    backgroundColor: AppTheme.colors.surfaceContainerHighest
                                    surfaceColor: AppTheme.colors.surface
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: groupEntry.modelData.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: 16
                                    color: AppTheme.colors.titleMedium
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Drawer {
        id: more
        objectName: "profileMoreSheet"
        property var entries: []
        function openSheet() {
            entries = page.viewModel.moreActions()
            open()
        }
        edge: Qt.BottomEdge
        width: page.width
        height: Math.min(sheetColumn.implicitHeight + 24, page.height * 0.8)
        background: Rectangle { color: AppTheme.colors.surface }
        Column {
            id: sheetColumn
            y: 12
            width: parent.width
            Repeater {
                model: more.entries
                ItemDelegate {
                    required property var modelData
                    objectName: "profileMore-" + modelData.choice
                    width: sheetColumn.width
                    text: modelData.text
                    onClicked: {
                        const choice = modelData.choice
                        more.close()
                        if (!page.viewModel.canRun(choice))
                            return
                        if (choice === UserProfileScreenViewModel.Rename) {
                            const names = page.viewModel.renameInputs()
                            renameField.text = names.localName
                            rename.serverName = names.serverName
                            rename.open()
                        } else if (choice === UserProfileScreenViewModel.Clear) {
                            clear.open()
                        } else {
                            page.viewModel.run(choice)
                        }
                    }
                }
            }
        }
    }

    ListDialog {
        id: rename
        objectName: "profileRenameDialog"
        property string serverName
        title: page.texts.contactName
        onOpened: renameField.forceActiveFocus()
        onAccepted: page.viewModel.saveLocalName(renameField.text)
        ColumnLayout {
            width: Math.min(page.width - 96, 360)
            spacing: 8
            TextField {
                id: renameField
                objectName: "profileRenameField"
                Layout.fillWidth: true
                placeholderText: page.texts.nameVisibleOnlyToYou
                inputMethodHints: Qt.ImhNoPredictiveText
                font.capitalization: Font.MixedCase
            }
            Label { Layout.fillWidth: true; text: rename.serverName; textFormat: Text.PlainText; wrapMode: Text.Wrap; color: AppTheme.colors.bodyMedium }
            Label { Layout.fillWidth: true; text: page.texts.leaveEmptyHint; wrapMode: Text.Wrap; color: AppTheme.colors.bodyMedium }
        }
        footer: DialogButtonBox {
            background: null
            Button { text: page.texts.cancel; flat: true; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { text: page.texts.save; flat: true; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
    }

    ListDialog {
        id: clear
        objectName: "profileClearDialog"
        title: page.texts.clearMessages
        onAccepted: page.viewModel.clearConversation()
        ColumnLayout {
            width: Math.min(page.width - 96, 360)
            Label { Layout.fillWidth: true; text: page.texts.clearQuestion; wrapMode: Text.Wrap; color: AppTheme.colors.bodyLarge }
        }
        footer: DialogButtonBox {
            background: null
            Button { text: page.texts.cancel; flat: true; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button {
                objectName: "profileClearConfirm"
                text: page.texts.clearMessages
                flat: true
                Material.foreground: AppTheme.colors.error
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
    }

    ListDialog {
        id: encryption
        objectName: "profileEncryptionDialog"
        title: page.texts.encryption
        ColumnLayout {
            width: Math.min(page.width - 96, 360)
            spacing: 12
            Label { text: page.texts.safetyNumber; color: AppTheme.colors.bodyMedium }
            TextEdit {
                objectName: "profileSafetyNumber"
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                text: page.viewModel.safetyNumber
                font.pixelSize: 22
                font.family: "monospace"
                color: AppTheme.colors.bodyLarge
            }
            Label { Layout.fillWidth: true; text: page.texts.compareHint; wrapMode: Text.Wrap; color: AppTheme.colors.bodyLarge }
            Label {
                objectName: "profileKeysChanged"
                Layout.fillWidth: true
                visible: page.viewModel.keyChanged
                text: page.texts.keysChanged
                wrapMode: Text.Wrap
                color: AppTheme.colors.error
            }
        }
        footer: DialogButtonBox {
            background: null
            Button { text: page.texts.ok; flat: true; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
    }

    Component {
        id: searchSheet
        ConversationSearchSheet {}
    }

    FloatingNotice { id: notice }
}
