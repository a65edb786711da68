import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Talvo
import Talvo.Calls

// A yes-or-no question of the calls screen; closing it answers no.
Dialog {
    id: root

    required property CallConfirmDialogViewModel model

    objectName: "callConfirmDialog"
    // Shown over the window's content, which need not carry the page's theme.
    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    Material.accent: AppTheme.colors.primary
    title: model.title
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(Overlay.overlay ? Overlay.overlay.width - 32 : 400, 400)
    onClosed: model.cancel()

    Label {
        objectName: "callConfirmMessage"
        anchors.left: parent.left
        anchors.right: parent.right
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        text: root.model.message
    }

    footer: DialogButtonBox {
        Button {
            objectName: "callConfirmCancel"
            flat: true
            text: root.model.cancelText
            onClicked: root.close()
        }
        Button {
            objectName: "callConfirmYes"
            highlighted: !root.model.destructive
            flat: root.model.destructive
            Material.foreground: root.model.destructive ? AppTheme.colors.error : AppTheme.colors.primary
            text: root.model.confirmText
            onClicked: {
                root.model.confirm()
                root.close()
            }
        }
    }
}
