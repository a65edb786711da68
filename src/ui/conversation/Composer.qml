import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Widgets
import Talvo.Conversation

// The writing area under the history: the task draft panel, the reply or edit banner and the row
// of attach button, text field and send or voice button; a read-only line where the user may not
// write. Its buttons are reached by Tab but never take the keyboard on a click: the field keeps it,
// and has it again when what a button opened (a menu, a sheet, a dialog) closes.
Rectangle {
    id: root

    required property ComposerState composer
    readonly property alias field: field

    color: AppTheme.colors.surface
    implicitHeight: column.implicitHeight + 12

    Connections {
        target: root.composer
        function onTextReplaced(text, cursor) {
            field.text = text
            field.cursorPosition = cursor
        }
        function onFocusRequested() { field.forceActiveFocus() }
        function onVoiceSheetRequested(sheet) {
            const shown = voiceSheet.createObject(root, { model: sheet })
            shown.closed.connect(shown.destroy)
            shown.open()
        }
        function onTaskDialogRequested(dialog) {
            const shown = taskDialog.createObject(root.Window.window ? root.Window.window.contentItem : root, { model: dialog })
            shown.closed.connect(shown.destroy)
            shown.open()
        }
    }
    Connections {
        target: root.Window.window
        function onActiveChanged() { if (!root.Window.window.active) root.composer.typingPaused() }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 6
        spacing: 6

        Label {
            objectName: "composerReadOnly"
            Layout.fillWidth: true
            Layout.margins: 10
            visible: root.composer.readOnlyText !== ""
            text: root.composer.readOnlyText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: AppTheme.colors.bodyMedium
        }

        Rectangle {
            objectName: "taskDraftPanel"
            Layout.fillWidth: true
            visible: root.composer.readOnlyText === "" && root.composer.taskDraftShown
            implicitHeight: taskColumn.implicitHeight + 16
            radius: 12
            color: AppTheme.colors.secondaryContainer
            ColumnLayout {
                id: taskColumn
                anchors.fill: parent
                anchors.margins: 8
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: root.composer.texts.taskDraft
                        font.bold: true
                        color: AppTheme.colors.onSecondaryContainer
                    }
                    ToolButton {
                        objectName: "taskDraftClose"
                        focusPolicy: Qt.TabFocus
                        contentItem: MaterialIcon { text: "\ue5cd"; size: 20; color: AppTheme.colors.onSecondaryContainer }
                        onClicked: root.composer.closeTaskDraft()
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: root.composer.texts.taskDraftLine
                    wrapMode: Text.Wrap
                    color: AppTheme.colors.onSecondaryContainer
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 6
                    Button {
                        objectName: "assigneeChip"
                        focusPolicy: Qt.TabFocus
                        flat: true
                        text: root.composer.assigneeLabel
                        onClicked: root.composer.chooseAssignee()
                    }
                    Button {
                        objectName: "deadlineChip"
                        focusPolicy: Qt.TabFocus
                        flat: true
                        text: root.composer.deadlineLabel
                        onClicked: {
                            const start = root.composer.deadlinePicker()
                            deadlinePicker.firstDate = start.firstDate
                            deadlinePicker.lastDate = start.lastDate
                            deadlinePicker.startDate = start.startDate
                            deadlinePicker.startHour = start.hour
                            deadlinePicker.startMinute = start.minute
                            deadlinePicker.open()
                        }
                    }
                    Button {
                        objectName: "deadlineClear"
                        focusPolicy: Qt.TabFocus
                        flat: true
                        visible: root.composer.deadlineSet
                        text: root.composer.texts.clear
                        onClicked: root.composer.clearDeadline()
                    }
                }
            }
        }

        Rectangle {
            objectName: "composerBanner"
            Layout.fillWidth: true
            visible: root.composer.readOnlyText === "" && root.composer.bannerShown
            implicitHeight: bannerRow.implicitHeight + 12
            radius: 8
            color: AppTheme.colors.surfaceContainerHighest
            MouseArea {
                anchors.fill: parent
                onClicked: root.composer.openBannerTarget()
            }
            RowLayout {
                id: bannerRow
                anchors.fill: parent
                anchors.margins: 6
                spacing: 8
                Rectangle {
                    Layout.fillHeight: true
                    implicitWidth: 3
                    radius: 1.5
                    color: AppTheme.chatColors.replyAccent
                }
                // The texts take the width the row leaves them and never ask for their own: a
                // wrapped text's natural width changes with the width it is given, which made the
                // row lay itself out again and again.
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 1
                    Label {
                        objectName: "bannerHeading"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        elide: Text.ElideRight
                        text: root.composer.bannerHeading
                        font.bold: true
                        color: AppTheme.chatColors.replyAccent
                    }
                    Label {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: root.composer.bannerSender
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: AppTheme.colors.onSurface
                    }
                    Label {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: root.composer.bannerSnippet
                        textFormat: Text.PlainText
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        color: AppTheme.colors.bodyMedium
                    }
                }
                ToolButton {
                    objectName: "bannerClose"
                    focusPolicy: Qt.TabFocus
                    contentItem: MaterialIcon { text: "\ue5cd"; size: 20; color: AppTheme.colors.onSurface }
                    onClicked: root.composer.editing ? root.composer.clearEdit() : root.composer.clearReply()
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: root.composer.readOnlyText === ""
            spacing: 4

            ToolButton {
                objectName: "attachButton"
                focusPolicy: Qt.TabFocus
                Layout.alignment: Qt.AlignBottom
                enabled: root.composer.attachEnabled
                contentItem: MaterialIcon {
                    text: "\ue226"
                    color: parent.enabled ? AppTheme.colors.primary : AppTheme.colors.divider
                }
                // Over the button, opened from the keyboard as from the mouse.
                onClicked: attachMenu.popup(0, -attachMenu.implicitHeight)

                Menu {
                    id: attachMenu
                    objectName: "attachMenu"
                    MenuItem { text: root.composer.texts.paste; onTriggered: root.composer.pasteImage() }
                    MenuItem {
                        objectName: "attachMedia"
                        text: root.composer.texts.media
                        onTriggered: mediaDialog.open()
                    }
                    MenuItem {
                        objectName: "attachSendAsFile"
                        text: root.composer.texts.sendAsFile
                        onTriggered: fileDialog.open()
                    }
                }
            }

            ScrollView {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(field.implicitHeight, field.font.pixelSize * 1.45 * 6 + 24)
                TextArea {
                    id: field
                    objectName: "composerField"
                    placeholderText: root.composer.hint
                    wrapMode: TextEdit.Wrap
                    color: AppTheme.colors.onSurface
                    // It holds the keyboard whenever a conversation is open.
                    cursorDelegate: QuietCursor {}
                    onTextChanged: root.composer.edited(text)
                    onActiveFocusChanged: if (!activeFocus) root.composer.typingPaused()
                    // Tab moves the keyboard on, as Shift+Tab moves it back, and types no tab.
                    Keys.onTabPressed: (event) => {
                        const next = field.nextItemInFocusChain(true)
                        if (next && next !== field)
                            next.forceActiveFocus(Qt.TabFocusReason)
                    }
                    Keys.onPressed: (event) => {
                        if (event.isAutoRepeat)
                            return
                        event.accepted = root.composer.handleKey(event.key, event.modifiers,
                                                                 field.selectionStart, field.selectionEnd)
                    }
                }
            }
            // Emoji typed or pasted show in colour, as they will in the bubble.
            EmojiHighlighter { document: field.textDocument }

            ToolButton {
                objectName: "trailingButton"
                focusPolicy: Qt.TabFocus
                Layout.alignment: Qt.AlignBottom
                enabled: root.composer.voiceShown ? !root.composer.sending : root.composer.sendEnabled
                contentItem: MaterialIcon {
                    text: root.composer.voiceShown ? "\ue029" : root.composer.editing ? "\ue5ca" : "\ue163"
                    color: parent.enabled ? AppTheme.colors.primary : AppTheme.colors.divider
                }
                onClicked: root.composer.voiceShown ? root.composer.recordVoice() : root.composer.send()
            }
        }
    }

    Component {
        id: voiceSheet
        VoiceRecorderSheet {}
    }
    Component {
        id: taskDialog
        TaskComposeDialog { okText: root.composer.texts.ok }
    }
    TaskDeadlinePickerPopup {
        id: deadlinePicker
        cancelText: root.composer.texts.cancel
        okText: root.composer.texts.ok
        onPicked: (day, hour, minute) => root.composer.pickDeadline(day, hour, minute)
        onPickedWithoutTime: (day) => root.composer.pickDeadlineWithoutTime(day)
    }
    FilePicker {
        id: fileDialog
        objectName: "sendAsFilePicker"
        onAccepted: root.composer.sendPickedFile(selectedFile)
    }
    FilePicker {
        id: mediaDialog
        objectName: "mediaPicker"
        onAccepted: root.composer.sendPickedMedia(selectedFile)
    }
}
