import QtQuick
import QtQuick.Controls
import Talvo
import Talvo.ChatList

// The new channel's title; Enter creates it when it is not blank.
ListDialog {
    id: dialog
    objectName: "createChannelDialog"

    readonly property bool valid: titleField.text.trim().length > 0
    signal create(string title)

    function openEmpty() {
        titleField.text = ""
        open()
    }
    function submit() {
        if (!valid)
            return
        create(titleField.text)
        close()
    }

    title: ChatListStrings.newChannel
    onOpened: titleField.forceActiveFocus()

    TextField {
        id: titleField
        objectName: "channelTitleField"
        width: Math.min(dialog.parent ? dialog.parent.width - 96 : 360, 360)
        placeholderText: ChatListStrings.channelTitle
        onAccepted: dialog.submit()
    }

    footer: DialogButtonBox {
        Button { flat: true; text: ChatListStrings.cancel; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        Button {
            objectName: "createChannelConfirm"
            text: ChatListStrings.newChannel
            highlighted: true
            enabled: dialog.valid
            onClicked: dialog.submit()
        }
    }
}
