import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Widgets
import Talvo.Contacts

// The "Contacts" tab: the filter over the contacts, saved messages and add-contact in the bar,
// a contact's actions on a long press, delete by a swipe.
Page {
    id: screen
    objectName: "contactsScreen"

    required property ChatSessionHandle chat
    readonly property ContactsScreenViewModel viewModel: ContactsScreenViewModel { chat: screen.chat }
    property var pendingSwipe: null
    property string pendingUin

    background: Rectangle { color: AppTheme.colors.screenBackground }
    Component.onCompleted: viewModel.start()

    function askDelete(uin, row) {
        pendingSwipe = row
        pendingUin = uin
        confirm.text = viewModel.deleteQuestion(uin)
        confirm.open()
    }
    function choose(uin, choice) {
        if (choice === ContactsScreenViewModel.Rename) {
            const names = viewModel.namesOf(uin)
            rename.uin = uin
            rename.serverName = names.serverName || ""
            renameField.text = names.localName || ""
            rename.open()
        } else if (choice === ContactsScreenViewModel.Delete) {
            askDelete(uin, null)
        } else {
            viewModel.run(uin, choice)
        }
    }

    Connections {
        target: screen.viewModel
        function onNotice(text) { notice.show(text) }
        function onNoteDialogRequested(dialog) {
            const shown = noteDialog.createObject(screen.Window.window ? screen.Window.window.contentItem : screen,
                                                  { model: dialog })
            shown.closed.connect(shown.destroy)
            shown.open()
        }
        function onDeleteFinished(uin, deleted) {
            if (uin === screen.pendingUin && screen.pendingSwipe && !deleted)
                screen.pendingSwipe.swipe.close()
            if (uin === screen.pendingUin)
                screen.pendingSwipe = null
        }
    }

    header: ToolBar {
        background: Rectangle { color: AppTheme.colors.titleBar }
        RowLayout {
            anchors.fill: parent
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                text: ContactsStrings.contacts
                font.pixelSize: 20
                font.weight: Font.Medium
                color: AppTheme.colors.onTitleBar
            }
            ToolButton {
                objectName: "openSavedMessagesButton"
                contentItem: MaterialIcon { text: "\ue866"; color: AppTheme.colors.onTitleBar }
                ToolTip.text: ContactsStrings.openSavedMessages
                ToolTip.visible: hovered
                onClicked: screen.viewModel.openSavedMessages()
            }
            ToolButton {
                objectName: "addContactButton"
                contentItem: MaterialIcon { text: "\ue7fe"; color: AppTheme.colors.onTitleBar }
                ToolTip.text: ContactsStrings.addContact
                ToolTip.visible: hovered
                onClicked: {
                    addField.text = ""
                    add.open()
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ListSearchBar {
            objectName: "contactsSearch"
            Layout.fillWidth: true
            hintText: ContactsStrings.search
            clearText: ContactsStrings.clear
            cancelText: ContactsStrings.cancel
            onEdited: (text) => screen.viewModel.query = text
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                visible: screen.viewModel.loading
                running: visible
            }
            ListView {
                objectName: "contactsView"
                anchors.fill: parent
                clip: true
                ListKeyboard.enabled: true
                visible: !screen.viewModel.loading && count > 0
                model: screen.viewModel.contacts
                delegate: SwipeDelegate {
                    id: row
                    required property string uin
                    required property string title
                    required property string subtitle
                    required property bool online
                    required property bool privateNote
                    required property int avatarKind
                    required property string avatarPath

                    objectName: "contactRow-" + uin
                    width: ListView.view.width
                    leftPadding: 16
                    rightPadding: 16
                    onClicked: screen.viewModel.openChat(row.uin)
                    onPressAndHold: actions.openFor(row.uin)
                    Keys.onMenuPressed: actions.openFor(row.uin)
                    MouseArea {
                        // Over the row, taking only the right button: the row itself would take a right press as
                        // its own click too.
                        anchors.fill: parent
                        acceptedButtons: Qt.RightButton
                        onClicked: actions.openFor(row.uin)
                    }
                    swipe.right: Rectangle {
                        width: parent.width
                        height: parent.height
                        color: AppTheme.colors.error
                        MaterialIcon {
                            anchors.right: parent.right
                            anchors.rightMargin: 24
                            anchors.verticalCenter: parent.verticalCenter
                            text: "\ue872"
                            color: AppTheme.colors.onError
                        }
                    }
                    swipe.onCompleted: screen.askDelete(row.uin, row)
                    background: Rectangle {
                        color: row.down ? Qt.alpha(AppTheme.colors.onSurface, 0.08) : AppTheme.colors.screenBackground
                    }
                    contentItem: RowLayout {
                        spacing: 12
                        AppAvatar {
                            radius: 20
                            name: row.title
                            kind: row.avatarKind
                            imagePath: row.avatarPath
                            isOnline: row.online
                            hasPrivateNote: row.privateNote
                            backgroundColor: AppTheme.colors.screenBackground
                            surfaceColor: AppTheme.colors.surface
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: row.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 16
                                color: AppTheme.colors.titleMedium
                            }
                            Label {
                                objectName: "contactSubtitle"
                                Layout.fillWidth: true
                                text: row.subtitle
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 14
                                color: AppTheme.colors.bodyMedium
                            }
                        }
                    }
                }
            }
            FeaturePlaceholder {
                anchors.fill: parent
                visible: screen.viewModel.placeholder !== ContactsScreenViewModel.None
                icon: "\ue7fb"
                title: screen.viewModel.placeholder === ContactsScreenViewModel.NothingFound
                       ? ContactsStrings.nothingFound : ContactsStrings.noContactsYet
                message: screen.viewModel.placeholder === ContactsScreenViewModel.NothingFound
                         ? ContactsStrings.tryAnotherQuery : ContactsStrings.noContactsMessage
            }
        }
    }

    Drawer {
        id: actions
        objectName: "contactActionsSheet"
        property string uin
        property var entries: []
        function openFor(uin) {
            actions.uin = uin
            entries = screen.viewModel.actionsFor(uin)
            open()
        }
        edge: Qt.BottomEdge
        width: screen.width
        height: Math.min(sheetColumn.implicitHeight + 24, screen.height * 0.8)
        Flickable {
            anchors.fill: parent
            contentHeight: sheetColumn.implicitHeight
            clip: true
            Column {
                id: sheetColumn
                width: parent.width
                topPadding: 12
                Repeater {
                    model: actions.entries
                    ItemDelegate {
                        required property var modelData
                        objectName: "contactAction-" + modelData.choice
                        width: sheetColumn.width
                        text: modelData.text
                        onClicked: {
                            const uin = actions.uin
                            actions.close()
                            screen.choose(uin, modelData.choice)
                        }
                    }
                }
            }
        }
    }

    ListDialog {
        id: confirm
        objectName: "deleteContactDialog"
        property alias text: confirmLabel.text
        title: ContactsStrings.deleteAction
        ColumnLayout {
            width: Math.min(screen.width - 96, 360)
            Label {
                id: confirmLabel
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
        }
        footer: DialogButtonBox {
            Button { flat: true; text: ContactsStrings.cancel; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button {
                flat: true
                text: ContactsStrings.deleteAction
                Material.foreground: AppTheme.colors.error
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: screen.viewModel.deleteContact(screen.pendingUin)
        onRejected: {
            if (screen.pendingSwipe)
                screen.pendingSwipe.swipe.close()
            screen.pendingSwipe = null
        }
    }

    ListDialog {
        id: rename
        objectName: "contactNameDialog"
        property string uin
        property string serverName
        title: ContactsStrings.contactName
        onOpened: renameField.forceActiveFocus()
        ColumnLayout {
            width: Math.min(screen.width - 96, 360)
            spacing: 8
            TextField {
                id: renameField
                objectName: "contactNameField"
                Layout.fillWidth: true
                placeholderText: ContactsStrings.nameVisibleOnlyToYou
                inputMethodHints: Qt.ImhNoPredictiveText
            }
            Label {
                Layout.fillWidth: true
                text: ContactsStrings.originalName + ": " + rename.serverName
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                text: ContactsStrings.leaveEmptyHint
                wrapMode: Text.Wrap
                color: AppTheme.colors.labelSmall
            }
        }
        footer: DialogButtonBox {
            Button { flat: true; text: ContactsStrings.cancel; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { text: ContactsStrings.save; highlighted: true; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: screen.viewModel.saveLocalName(rename.uin, renameField.text)
    }

    Component {
        id: noteDialog
        PrivateContactNoteDialog { deleteColor: AppTheme.colors.error }
    }

    ListDialog {
        id: add
        objectName: "addContactDialog"
        readonly property bool valid: screen.viewModel.isValidInput(addField.text)
        title: ContactsStrings.addContact
        onOpened: addField.forceActiveFocus()
        TextField {
            id: addField
            objectName: "addContactField"
            width: Math.min(screen.width - 96, 360)
            placeholderText: ContactsStrings.uinOrUsername
            inputMethodHints: Qt.ImhNoPredictiveText
        }
        footer: DialogButtonBox {
            Button { flat: true; text: ContactsStrings.cancel; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button {
                objectName: "addContactConfirm"
                flat: true
                enabled: add.valid
                text: ContactsStrings.addContact
                onClicked: {
                    screen.viewModel.submitInput(addField.text, false)
                    add.close()
                }
            }
            Button {
                objectName: "addContactOpenChat"
                enabled: add.valid
                highlighted: true
                text: ContactsStrings.openChat
                onClicked: {
                    screen.viewModel.submitInput(addField.text, true)
                    add.close()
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
