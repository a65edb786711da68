import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo
import Talvo.ChatList

// The new group's title and its first members, ticked among the given candidates.
ListDialog {
    id: dialog
    objectName: "createGroupDialog"

    // [{ uin, name }] in the order shown.
    property var candidates: []
    property var selected: ({})
    readonly property bool valid: titleField.text.trim().length > 0
    // The trimmed title and the ticked UINs.
    signal create(string title, var uins)

    function toggle(uin) {
        const next = Object.assign({}, selected)
        if (next[uin] === true)
            delete next[uin]
        else
            next[uin] = true
        selected = next
    }
    function openWith(list) {
        candidates = list
        selected = ({})
        titleField.text = ""
        open()
    }

    title: ChatListStrings.newGroup
    onOpened: titleField.forceActiveFocus()

    ColumnLayout {
        width: Math.min(dialog.parent ? dialog.parent.width - 96 : 360, 360)
        spacing: 8

        TextField {
            id: titleField
            objectName: "groupTitleField"
            Layout.fillWidth: true
            placeholderText: ChatListStrings.groupTitle
        }
        Label {
            text: ChatListStrings.participants
            font.weight: Font.Medium
        }
        Label {
            objectName: "groupParticipantsHint"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: AppTheme.colors.labelSmall
            text: dialog.candidates.length > 0 ? ChatListStrings.chooseContacts : ChatListStrings.noContactsForGroup
        }
        ListView {
            objectName: "groupCandidates"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 280)
            visible: dialog.candidates.length > 0
            clip: true
            model: dialog.candidates
            delegate: ItemDelegate {
                id: candidate
                required property var modelData
                readonly property bool ticked: dialog.selected[modelData.uin] === true
                objectName: "candidate-" + modelData.uin
                width: ListView.view.width
                onClicked: dialog.toggle(modelData.uin)
                contentItem: RowLayout {
                    spacing: 12
                    CheckBox {
                        checked: candidate.ticked
                        onToggled: dialog.toggle(candidate.modelData.uin)
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            Layout.fillWidth: true
                            text: candidate.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "UIN " + candidate.modelData.uin
                            color: AppTheme.colors.labelSmall
                            font.pixelSize: 12
                        }
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button { flat: true; text: ChatListStrings.cancel; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        Button {
            objectName: "createGroupConfirm"
            text: ChatListStrings.newGroup
            highlighted: true
            enabled: dialog.valid
            onClicked: {
                dialog.create(titleField.text, Object.keys(dialog.selected))
                dialog.close()
            }
        }
    }
}
