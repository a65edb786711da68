import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Info
import Talvo.Settings
import Talvo.Widgets

// The card of a group or channel: header, quick actions, notifications and leaving, counters and
// members. Opened with the chat, the conversation id, the title and kind the opener knows.
Page {
    id: page
    objectName: "conversationInfoScreen"

    property ChatSessionHandle chat
    property var conversationId: 0
    property string selfUin
    property int kind: 0

    readonly property ConversationInfoScreenViewModel viewModel: ConversationInfoScreenViewModel {
        chat: page.chat
        conversationId: page.conversationId
        fallbackTitle: page.title
        kind: page.kind
    }

    function runAction(name) {
        switch (name) {
        case "search": viewModel.searchInConversation(); break
        case "notifications": viewModel.openNotificationSettings(); break
        case "invite": viewModel.prepareInvitation(); break
        case "changePhoto": avatarSheet.open(); break
        case "manageMembers": membersDialog.open(); break
        case "groupCall": viewModel.openGroupVoice(); break
        case "tasks": viewModel.openTaskList(); break
        case "more": moreSheet.open(); break
        default: break
        }
    }

    component CardDivider: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: AppTheme.colors.divider
    }

    Component {
        id: searchSheet
        ConversationSearchSheet {}
    }

    Component.onCompleted: viewModel.start()
    background: Rectangle { color: AppTheme.colors.screenBackground }
    header: SettingsPageHeader { page: page; title: page.viewModel.title }

    Connections {
        target: page.viewModel
        function onNotice(text) { notice.show(text) }
        function onSearchSheetRequested(sheet) {
            const shown = searchSheet.createObject(page, { model: sheet })
            shown.closed.connect(shown.destroy)
            shown.open()
        }
        function onLeft(label) {
            if (page.StackView.view)
                page.StackView.view.pop()
        }
        function onCameraRequested() {
            const model = page.viewModel
            AppNavigator.open("CameraCaptureScreen", { resultHandler: (copy) => model.cropRequested(copy) })
        }
        function onCropRequested(copy) {
            const model = page.viewModel
            AppNavigator.open("AvatarCropScreen", { source: copy, ownsSource: true,
                                                    resultHandler: (path) => model.uploadCropped(path) })
        }
        function onInviteCandidatesReady(candidates, title, confirmLabel, emptyText) {
            invitePicker.title = title
            invitePicker.confirmLabel = confirmLabel
            invitePicker.emptyText = emptyText
            invitePicker.openWith(candidates)
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: page.viewModel.loading
        running: visible
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        visible: !page.viewModel.loading
        contentWidth: availableWidth

        ColumnLayout {
            x: 16
            width: scroll.availableWidth - 32
            spacing: 12

            Item { implicitHeight: 4 }
            InfoSurfaceHeader {
                objectName: "infoHeader"
                Layout.fillWidth: true
                title: page.viewModel.title
                subtitle: page.viewModel.headerSubtitle
                avatarKind: page.viewModel.isChannel ? AppAvatarKind.Channel : AppAvatarKind.Group
                avatarImagePath: page.viewModel.avatarPath
            }
            InfoActionStrip {
                objectName: "quickActions"
                Layout.fillWidth: true
                items: page.viewModel.quickActions.map(entry => ({
                    icon: entry.icon, label: entry.label, tapAction: () => page.runAction(entry.action)
                }))
            }
            InfoSectionCard {
                Layout.fillWidth: true
                SettingsRow {
                    objectName: "notificationsRow"
                    width: parent.width
                    iconText: "\ue7f4"
                    title: qsTranslate("InfoTexts", "Notifications")
                    subtitle: page.viewModel.notificationSummary
                    onClicked: page.viewModel.openNotificationSettings()
                }
                CardDivider {}
                SettingsRow {
                    objectName: "leaveRow"
                    width: parent.width
                    iconText: "\ue879"
                    accent: AppTheme.colors.error
                    titleColor: AppTheme.colors.error
                    title: page.viewModel.leaveLabel
                    onClicked: leaveConfirmation.open()
                }
            }
            InfoStatsGrid {
                objectName: "counters"
                Layout.fillWidth: true
                items: page.viewModel.counterTiles
            }
            Label {
                Layout.topMargin: 4
                text: page.viewModel.membersTitle
                font.pixelSize: 16
                font.weight: Font.Bold
                color: AppTheme.colors.bodyLarge
            }
            InfoSectionCard {
                Layout.fillWidth: true
                Label {
                    objectName: "noMembers"
                    visible: page.viewModel.memberRows.length === 0
                    width: parent.width
                    padding: 16
                    text: qsTranslate("InfoTexts", "No participants yet.")
                    color: AppTheme.colors.bodyMedium
                }
                Repeater {
                    model: page.viewModel.memberRows
                    ItemDelegate {
                        id: memberRow
                        required property var modelData
                        required property int index
                        objectName: "infoMember-" + modelData.uin
                        width: parent ? parent.width : 0
                        onClicked: page.viewModel.openUser(modelData.uin, modelData.name)
                        contentItem: RowLayout {
                            spacing: 12
                            AppAvatar {
                                radius: 22
                                name: memberRow.modelData.name
                                kind: AppAvatarKind.Person
                                imagePath: memberRow.modelData.avatarPath
                                backgroundColor: AppTheme.colors.surfaceContainerHighest
                                surfaceColor: AppTheme.colors.surface
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    Layout.fillWidth: true
                                    text: memberRow.modelData.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: AppTheme.colors.bodyLarge
                                }
                                Label {
                                    objectName: "infoMemberSubtitle-" + memberRow.modelData.uin
                                    Layout.fillWidth: true
                                    text: memberRow.modelData.subtitle
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    color: AppTheme.colors.bodyMedium
                                    font.pixelSize: 13
                                }
                            }
                        }
                        Rectangle {
                            visible: memberRow.index > 0
                            width: parent.width
                            height: 1
                            color: AppTheme.colors.divider
                        }
                    }
                }
            }
            Item { implicitHeight: 12 }
        }
    }

    ConversationMembersDialog {
        id: membersDialog
        parent: page
        chat: page.chat
        conversationId: page.conversationId
        channel: page.viewModel.isChannel
        onClosed: page.viewModel.membersDialogClosed()
    }

    SelectableUinDialog {
        id: invitePicker
        parent: page
        onChosen: (uin) => page.viewModel.invite(uin)
    }

    ListDialog {
        id: leaveConfirmation
        objectName: "leaveConfirmation"
        parent: page
        width: Math.max(240, Math.min(page.width - 48, 400))
        title: page.viewModel.leaveLabel
        Label {
            objectName: "leaveQuestion"
            // From the fixed width, not availableWidth, which follows the text's own height.
            width: leaveConfirmation.width - leaveConfirmation.leftPadding - leaveConfirmation.rightPadding
            text: page.viewModel.leaveQuestion
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "leaveCancel"
                flat: true
                text: qsTranslate("InfoTexts", "Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "leaveConfirm"
                flat: true
                text: page.viewModel.leaveLabel
                Material.foreground: AppTheme.colors.error
                onClicked: {
                    leaveConfirmation.close()
                    page.viewModel.leave()
                }
            }
        }
    }

    FilePicker {
        id: gallery
        nameFilters: [qsTranslate("SettingsTexts", "Images") + " (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"]
        onAccepted: page.viewModel.pickedFromGallery(selectedFile)
    }

    Drawer {
        id: avatarSheet
        objectName: "conversationAvatarSheet"
        parent: page
        edge: Qt.BottomEdge
        width: page.width
        height: avatarColumn.implicitHeight + 16
        Column {
            id: avatarColumn
            width: parent.width
            topPadding: 8
            SettingsRow {
                objectName: "takePhoto"
                width: avatarColumn.width
                iconText: "\ue412"
                title: qsTranslate("InfoTexts", "Take Photo")
                onClicked: { avatarSheet.close(); page.viewModel.takePhoto() }
            }
            SettingsRow {
                objectName: "chooseFromGallery"
                width: avatarColumn.width
                iconText: "\ue3b6"
                title: qsTranslate("InfoTexts", "Choose from Gallery")
                onClicked: { avatarSheet.close(); gallery.open() }
            }
            SettingsRow {
                objectName: "removePhoto"
                width: avatarColumn.width
                visible: page.viewModel.hasAvatar
                iconText: "\ue872"
                accent: AppTheme.colors.error
                titleColor: AppTheme.colors.error
                title: qsTranslate("InfoTexts", "Remove Photo")
                onClicked: { avatarSheet.close(); page.viewModel.removeAvatar() }
            }
        }
    }

    Drawer {
        id: moreSheet
        parent: page
        edge: Qt.BottomEdge
        width: page.width
        height: moreColumn.implicitHeight + 16
        Column {
            id: moreColumn
            width: parent.width
            topPadding: 8
            ItemDelegate {
                objectName: "moreLeave"
                width: moreColumn.width
                text: page.viewModel.leaveLabel
                Material.foreground: AppTheme.colors.error
                onClicked: {
                    moreSheet.close()
                    leaveConfirmation.open()
                }
            }
        }
    }

    FloatingNotice {
        id: notice
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
    }
}
