import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Conversation

// A message still waiting for delivery: why, and Retry or Delete. Closing it keeps the message.
Dialog {
    id: root

    required property PendingOutboxDialogViewModel model

    objectName: "pendingOutboxDialog"
    modal: true
    anchors.centerIn: parent
    visible: model.shown
    onClosed: if (model.shown) model.dismiss()

    Label {
        objectName: "pendingText"
        width: Math.min(root.parent ? root.parent.width - 96 : 320, 360)
        text: root.model.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
    footer: DialogButtonBox {
        Button {
            objectName: "pendingDelete"
            flat: true
            text: root.model.deleteText
            Material.foreground: AppTheme.colors.error
            onClicked: root.model.discard()
        }
        Button {
            objectName: "pendingRetry"
            highlighted: true
            text: root.model.retryText
            onClicked: root.model.retry()
        }
    }
}
