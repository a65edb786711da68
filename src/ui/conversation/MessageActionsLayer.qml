import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Conversation
import Talvo.Widgets

// What a long press on a message opens: the action overlay, the delete question, the save dialog,
// and for a message still waiting for delivery its own dialog.
Item {
    id: root

    required property DialogScreenViewModel model
    required property ComposerState composer
    required property MessageSelection selection
    property QtObject messageStyle: null
    property QtObject messageTexts: null
    signal notice(string text)

    // The row `item` (keyed `rowKey`) of message `messageId` was long-pressed.
    function longPressed(item, rowKey, messageId, bubble) {
        if ((bubble.isPending || bubble.isFailed) && pending.openRow(rowKey))
            return
        menu.open(item, messageId)
    }
    function react(messageId, emoji) { menu.react(messageId, emoji) }
    function deleteWith(scope) {
        if (deleteDialog.forSelection)
            root.selection.deleteWithScope(scope)
        else
            menu.deleteMessage(deleteDialog.messageId, scope)
    }
    function showDialog(component, dialog) {
        const shown = component.createObject(root.Window.window ? root.Window.window.contentItem : root, { model: dialog })
        shown.closed.connect(shown.destroy)
        shown.open()
    }

    Component {
        id: noteDialog
        PrivateContactNoteDialog { deleteColor: AppTheme.colors.error }
    }
    Component {
        id: taskDialog
        TaskComposeDialog { okText: root.composer.texts.ok }
    }

    MessageActionMenu {
        id: menu
        objectName: "messageActionMenu"
        dialog: root.model
        composer: root.composer
        selection: root.selection
        style: root.messageStyle
        texts: root.messageTexts
        onNotice: (text) => root.notice(text)
        onDeleteRequested: (messageId, title, question, cancelText, forMeText, forEveryoneText, forEveryone) => {
            deleteDialog.messageId = messageId
            deleteDialog.forSelection = false
            deleteDialog.title = title
            deleteQuestion.text = question
            deleteCancel.text = cancelText
            deleteForMe.text = forMeText
            deleteForEveryone.text = forEveryoneText
            deleteForEveryone.visible = forEveryone
            deleteDialog.open()
        }
        onNoteDialogRequested: (dialog) => root.showDialog(noteDialog, dialog)
        onTaskDialogRequested: (dialog) => root.showDialog(taskDialog, dialog)
        onSaveRequested: (path, fileName) => {
            saveDialog.sourcePath = path
            saveDialog.currentFile = "file:" + fileName
            saveDialog.open()
        }
    }
    Connections {
        target: root.selection
        function onNotice(text) { root.notice(text) }
        function onForwardDialogRequested(dialog) { root.showDialog(forwardDialog, dialog) }
        function onDeleteRequested(title, question, cancelText, forMeText, forEveryoneText, forEveryone) {
            deleteDialog.forSelection = true
            deleteDialog.title = title
            deleteQuestion.text = question
            deleteCancel.text = cancelText
            deleteForMe.text = forMeText
            deleteForEveryone.text = forEveryoneText
            deleteForEveryone.visible = forEveryone
            deleteDialog.open()
        }
    }
    Component {
        id: forwardDialog
        SelectableConversationDialog {}
    }
    // The header's place while messages are selected: close, count, delete, share and forward.
    Rectangle {
        objectName: "selectionBar"
        visible: root.selection.active
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 56
        color: AppTheme.colors.titleBar
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            ToolButton {
                objectName: "selectionClose"
                contentItem: MaterialIcon { text: "\ue5cd"; color: AppTheme.colors.onTitleBar }
                onClicked: root.selection.clear()
            }
            Label {
                objectName: "selectionCount"
                Layout.fillWidth: true
                text: root.selection.count
                font.pixelSize: 18
                color: AppTheme.colors.onTitleBar
            }
            ToolButton {
                objectName: "selectionDelete"
                ToolTip.visible: hovered
                ToolTip.text: root.selection.texts["delete"]
                contentItem: MaterialIcon { text: "\ue872"; color: AppTheme.colors.onTitleBar }
                onClicked: root.selection.deleteSelected()
            }
            ToolButton {
                objectName: "selectionShare"
                ToolTip.visible: hovered
                ToolTip.text: root.selection.texts["share"]
                contentItem: MaterialIcon { text: "\ue80d"; color: AppTheme.colors.onTitleBar }
                onClicked: root.selection.shareSelected()
            }
            ToolButton {
                objectName: "selectionForward"
                enabled: root.selection.forwardEnabled
                ToolTip.visible: hovered
                ToolTip.text: root.selection.texts["forward"]
                contentItem: MaterialIcon { text: "\ue154"; color: AppTheme.colors.onTitleBar; opacity: parent.enabled ? 1 : 0.4 }
                onClicked: root.selection.forwardSelected()
            }
        }
    }
    // Back (Escape or the system's back key) leaves selection mode before it leaves the page.
    Shortcut {
        sequences: [StandardKey.Back, "Escape"]
        enabled: root.selection.active
        onActivated: root.selection.clear()
    }
    Connections {
        target: root.selection.folderDialog
        function onRequested() { shareFolderDialog.open() }
    }
    FilePicker {
        id: shareFolderDialog
        folder: true
        onAccepted: root.selection.folderDialog.answer(selectedFolder)
        onRejected: root.selection.folderDialog.answer("")
    }
    PendingOutboxDialogViewModel {
        id: pending
        dialog: root.model
        onNotice: (text) => root.notice(text)
    }
    PendingOutboxDialog {
        parent: root.parent
        model: pending
    }
    AttachmentSaver {
        id: saver
        onNotice: (text) => root.notice(text)
    }
    FilePicker {
        id: saveDialog
        property string sourcePath
        saving: true
        onAccepted: saver.saveTo(sourcePath, selectedFile)
    }
    Dialog {
        id: deleteDialog
        objectName: "deleteMessageDialog"
        property var messageId: 0
        property bool forSelection: false
        parent: root.parent
        anchors.centerIn: parent
        modal: true
        // A width of its own: sized by its wrapped question and its buttons, which are sized by
        // it, the dialog's width would loop.
        implicitWidth: Math.min(parent ? parent.width - 32 : 400, 400)
        Label {
            id: deleteQuestion
            width: deleteDialog.availableWidth
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        // The answers wrap onto a second line where one line cannot hold them, rather than run
        // past the dialog's edge; the one that deletes most stays at the end.
        footer: Flow {
            objectName: "deleteAnswers"
            layoutDirection: Qt.RightToLeft
            leftPadding: 8
            rightPadding: 8
            bottomPadding: 8
            spacing: 8
            Button {
                id: deleteForEveryone
                objectName: "deleteForEveryone"
                highlighted: true
                Material.accent: AppTheme.colors.error
                onClicked: { deleteDialog.close(); root.deleteWith(1) }
            }
            Button {
                id: deleteForMe
                objectName: "deleteForMe"
                flat: true
                onClicked: { deleteDialog.close(); root.deleteWith(0) }
            }
            Button {
                id: deleteCancel
                flat: true
                onClicked: deleteDialog.close()
            }
        }
    }
}
