import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Info
import Talvo.Widgets

// The members of a group or channel with what the user may do to each: a sheet of actions per
// member, a question before a ban, a removal or a transfer, and the refusal's text as a notice.
ListDialog {
    id: dialog
    objectName: "conversationMembersDialog"

    property ChatSessionHandle chat
    property var conversationId: 0
    property bool channel: false
    // The member whose sheet or question is open, and the chosen action.
    property string actingUin
    property int actingKind: -1

    readonly property ConversationMembersDialogViewModel viewModel: ConversationMembersDialogViewModel {
        chat: dialog.chat
        conversationId: dialog.conversationId
        channel: dialog.channel
    }

    function tapMember(uin) {
        const actions = viewModel.actionsFor(uin)
        if (actions.length === 0)
            return
        actingUin = uin
        actionSheet.actions = actions
        actionSheet.open()
    }
    function choose(kind) {
        actionSheet.close()
        actingKind = kind
        const question = viewModel.confirmationFor(kind, actingUin)
        if (question.title !== undefined) {
            confirmation.title = question.title
            confirmation.text = question.text
            confirmation.open()
        } else {
            viewModel.run(kind, actingUin)
        }
    }

    title: viewModel.title
    onOpened: viewModel.start()
    closePolicy: viewModel.busy ? Popup.NoAutoClose : Popup.CloseOnEscape

    Connections {
        target: dialog.viewModel
        function onNotice(text) { notice.show(text) }
    }

    width: parent ? parent.width - 48 : 360

    Item {
        width: dialog.availableWidth
        implicitHeight: dialog.viewModel.loading ? 160
                      : dialog.viewModel.errorText !== "" ? errorColumn.implicitHeight
                      : dialog.viewModel.members.length === 0 ? emptyLabel.implicitHeight
                      : Math.min(memberList.contentHeight, 420)

        BusyIndicator {
            anchors.centerIn: parent
            visible: dialog.viewModel.loading
            running: visible
        }
        ColumnLayout {
            id: errorColumn
            width: parent.width
            visible: !dialog.viewModel.loading && dialog.viewModel.errorText !== ""
            spacing: 12
            Label {
                objectName: "membersError"
                Layout.fillWidth: true
                text: dialog.viewModel.errorText
                wrapMode: Text.Wrap
                color: AppTheme.colors.error
            }
            Button {
                objectName: "membersRetry"
                text: qsTranslate("InfoTexts", "Retry")
                highlighted: true
                onClicked: dialog.viewModel.reload()
            }
        }
        Label {
            id: emptyLabel
            objectName: "membersEmpty"
            width: parent.width
            visible: !dialog.viewModel.loading && dialog.viewModel.errorText === "" && dialog.viewModel.members.length === 0
            text: qsTranslate("InfoTexts", "No participants yet.")
            wrapMode: Text.Wrap
        }
        ListView {
            id: memberList
            objectName: "membersList"
            anchors.fill: parent
            visible: !dialog.viewModel.loading && dialog.viewModel.errorText === "" && dialog.viewModel.members.length > 0
            clip: true
            model: dialog.viewModel.members
            delegate: ItemDelegate {
                id: row
                required property var modelData
                objectName: "member-" + modelData.uin
                width: ListView.view.width
                enabled: !dialog.viewModel.busy
                onClicked: dialog.tapMember(modelData.uin)
                contentItem: RowLayout {
                    spacing: 12
                    AppAvatar {
                        radius: 20
                        name: row.modelData.name
                        kind: AppAvatarKind.Person
                        imagePath: row.modelData.avatarPath
                        backgroundColor: dialog.Material.dialogColor
                        surfaceColor: AppTheme.colors.surface
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                        }
                        Label {
                            objectName: "memberSubtitle-" + row.modelData.uin
                            Layout.fillWidth: true
                            text: row.modelData.subtitle
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: AppTheme.colors.labelSmall
                            font.pixelSize: 12
                        }
                    }
                    MaterialIcon {
                        objectName: "memberChevron-" + row.modelData.uin
                        visible: row.modelData.hasActions
                        text: "\ue5cc"
                        color: AppTheme.colors.labelSmall
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "membersCancel"
            flat: true
            text: qsTranslate("InfoTexts", "Cancel")
            enabled: !dialog.viewModel.busy
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }

    Drawer {
        id: actionSheet
        objectName: "memberActionSheet"
        property var actions: []
        parent: dialog.parent
        edge: Qt.BottomEdge
        width: parent ? parent.width : 0
        height: sheetColumn.implicitHeight + 16
        Column {
            id: sheetColumn
            width: parent.width
            topPadding: 8
            Repeater {
                model: actionSheet.actions
                ItemDelegate {
                    required property var modelData
                    objectName: "memberAction:" + modelData.label
                    width: sheetColumn.width
                    text: modelData.label
                    Material.foreground: modelData.destructive ? AppTheme.colors.error : AppTheme.colors.bodyLarge
                    onClicked: dialog.choose(modelData.kind)
                }
            }
        }
    }

    ListDialog {
        id: confirmation
        objectName: "memberConfirmation"
        property string text
        parent: dialog.parent
        width: Math.min(parent ? parent.width - 48 : 360, 400)
        Label {
            objectName: "memberConfirmationText"
            width: confirmation.availableWidth
            text: confirmation.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "memberConfirmationCancel"
                flat: true
                text: qsTranslate("InfoTexts", "Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "memberConfirmationOk"
                flat: true
                text: qsTranslate("InfoTexts", "OK")
                onClicked: {
                    confirmation.close()
                    dialog.viewModel.run(dialog.actingKind, dialog.actingUin)
                }
            }
        }
    }

    FloatingNotice {
        id: notice
        parent: dialog.parent
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        anchors.bottom: parent ? parent.bottom : undefined
        anchors.bottomMargin: 24
    }
}
