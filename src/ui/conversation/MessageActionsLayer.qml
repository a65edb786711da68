import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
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
    property QtObject messageStyle: null
    property QtObject messageTexts: null
    signal notice(string text)

    // The row `item` of message `messageId` was long-pressed.
    function longPressed(item, messageId, bubble) {
        if ((bubble.isPending || bubble.isFailed) && pending.open(messageId))
            return
        menu.open(item, messageId)
    }
    function react(messageId, emoji) { menu.react(messageId, emoji) }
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
        dialog: root.model
        composer: root.composer
        style: root.messageStyle
        texts: root.messageTexts
        onNotice: (text) => root.notice(text)
        onDeleteRequested: (messageId, title, question, cancelText, forMeText, forEveryoneText, forEveryone) => {
            deleteDialog.messageId = messageId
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
    FileDialog {
        id: saveDialog
        property string sourcePath
        fileMode: FileDialog.SaveFile
        onAccepted: saver.saveTo(sourcePath, selectedFile)
    }
    Dialog {
        id: deleteDialog
        objectName: "deleteMessageDialog"
        property var messageId: 0
        parent: root.parent
        anchors.centerIn: parent
        modal: true
        Label {
            id: deleteQuestion
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                id: deleteCancel
                flat: true
                onClicked: deleteDialog.close()
            }
            Button {
                id: deleteForMe
                objectName: "deleteForMe"
                flat: true
                onClicked: { deleteDialog.close(); menu.deleteMessage(deleteDialog.messageId, 0) }
            }
            Button {
                id: deleteForEveryone
                objectName: "deleteForEveryone"
                highlighted: true
                Material.accent: AppTheme.colors.error
                onClicked: { deleteDialog.close(); menu.deleteMessage(deleteDialog.messageId, 1) }
            }
        }
    }
}
