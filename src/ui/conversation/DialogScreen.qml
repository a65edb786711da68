import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Widgets
import Talvo.Message
import Talvo.Conversation

// The page of one conversation: header, connection and key-change banners, the pinned banner and
// the history drawn from its newest end over the chat background, with the jump-to-latest button
// and the call strip over it.
Page {
    id: page
    objectName: "dialogScreen"

    required property ChatSessionHandle chat
    required property var conversationId
    property string selfUin: chat ? chat.uin : ""
    property var initialMessageId: 0
    // Where the bubbles load their media; none shows media without content.
    property MessageMediaSource mediaSource: null

    readonly property DialogScreenViewModel model: DialogScreenViewModel {
        chat: page.chat
        conversationId: page.conversationId
        title: page.title
        selfUin: page.selfUin
        initialMessageId: page.initialMessageId
        mediaSource: page.mediaSource
    }
    readonly property DialogScreenViewModel viewModel: model
    readonly property alias historyView: history
    readonly property ComposerState composer: ComposerState { dialog: page.model }
    readonly property MessageSelection selection: MessageSelection { dialog: page.model }

    background: Rectangle { color: AppTheme.colors.screenBackground }

    Component.onCompleted: {
        model.setWindowActive(windowActive)
        model.start()
        // Once the page is in its window: what is typed next goes to the composer.
        Qt.callLater(focusComposer)
    }
    StackView.onActivated: focusComposer()

    function focusComposer() {
        if (composerArea.field.visible)
            composerArea.field.forceActiveFocus()
    }

    Connections {
        target: page.model
        function onNotice(text) { notice.show(text) }
        function onCloseRequested() { if (page.StackView.view) page.StackView.view.pop() }
        function onScrollToNewestRequested() { history.settleAtNewest(4) }
        function onScrollToRowRequested(row) { history.scrollToRow(row) }
        function onImageViewerRequested(path) {
            if (page.StackView.view)
                page.StackView.view.push(Qt.resolvedUrl("ImageViewerPage.qml"), { imagePath: path })
        }
        function onSaveInsteadRequested(path, fileName, question, cancelText, saveText) {
            saveInstead.path = path
            saveInstead.fileName = fileName
            saveInstead.text = question
            saveInstead.cancelText = cancelText
            saveInstead.saveText = saveText
            saveInstead.open()
        }
    }

    Connections {
        target: page.composer
        function onNotice(text) { notice.show(text) }
        function onVoiceRetryOffered(text, actionText) { notice.offer(text, actionText) }
    }

    AttachmentSaver {
        id: saver
        onNotice: (text) => notice.show(text)
    }
    // Asked before an attachment that could run programs is saved rather than opened.
    Dialog {
        id: saveInstead
        objectName: "saveInsteadDialog"
        property string path
        property string fileName
        property string cancelText
        property string saveText
        property alias text: questionLabel.text
        anchors.centerIn: parent
        modal: true
        Label {
            id: questionLabel
            width: Math.min(page.width - 96, 360)
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button { text: saveInstead.cancelText; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { objectName: "saveInsteadSave"; text: saveInstead.saveText; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: {
            saveDialog.currentFile = "file:" + saveInstead.fileName
            saveDialog.open()
        }
    }
    FilePicker {
        id: saveDialog
        objectName: "saveInsteadPicker"
        saving: true
        onAccepted: saver.saveTo(saveInstead.path, selectedFile)
    }
    // Messages count as read only while the reader can see them: in an active window, from the
    // page's first moment on (a page may open behind another program's window).
    readonly property bool windowActive: Window.active
    onWindowActiveChanged: model.setWindowActive(windowActive)

    MessageStyle {
        id: messageStyle
        isDark: AppTheme.dark
        primary: AppTheme.colors.primary
        error: AppTheme.colors.error
        text: AppTheme.colors.bodyLarge
        background: AppTheme.colors.background
        surface: AppTheme.colors.surface
        surfaceHighest: AppTheme.colors.surfaceContainerHighest
        secondaryContainer: AppTheme.colors.secondaryContainer
        outgoingBubble: AppTheme.chatColors.outgoingBubble
        incomingBubble: AppTheme.chatColors.incomingBubble
        replyAccent: AppTheme.chatColors.replyAccent
    }
    MessageTexts {
        id: messageTexts
        russian: AppLocalizations.localeName === "ru"
    }

    header: ConversationHeader {
        model: page.model
        // The selection bar takes the header's place while messages are selected.
        visible: !page.selection.active
        onBackRequested: if (page.StackView.view) page.StackView.view.pop()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ConnectionBanner {
            objectName: "conversationConnectionBanner"
            Layout.fillWidth: true
            connectionState: page.model.connectionState
            serverName: page.chat ? page.chat.serverName : ""
        }
        Rectangle {
            objectName: "keyChangedBanner"
            Layout.fillWidth: true
            visible: page.model.keyChangedText !== ""
            implicitHeight: visible ? keyLabel.implicitHeight + 16 : 0
            color: AppTheme.colors.errorContainer
            Label {
                id: keyLabel
                anchors.fill: parent
                anchors.margins: 8
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                text: page.model.keyChangedText
                wrapMode: Text.Wrap
                color: AppTheme.colors.onErrorContainer
            }
        }
        PinnedMessagesBanner {
            objectName: "pinnedBanner"
            Layout.fillWidth: true
            model: page.model
        }
        ChatBackground {
            id: historyArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            isDark: AppTheme.dark
            onHeightChanged: page.model.historyHeightChanged(height)

            ListView {
                id: history
                objectName: "historyList"
                anchors.fill: parent
                verticalLayoutDirection: ListView.BottomToTop
                cacheBuffer: 1400
                clip: true
                model: page.model.history
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                // The messages take the keyboard as the other lists do; the Menu key opens a message's
                // actions, and what is typed there is written in the composer.
                ListKeyboard.enabled: true
                ListKeyboard.typingTarget: composerArea.field

                function distanceFromNewest() {
                    if (count === 0)
                        return -1
                    return Math.max(0, originY + contentHeight - height - contentY)
                }
                function report() {
                    const top = indexAt(width / 2, contentY + 1)
                    const bottom = indexAt(width / 2, contentY + height - 1)
                    page.model.reportViewport(distanceFromNewest(), Math.max(0, contentY - originY),
                                              bottom < 0 ? 0 : bottom, top < 0 ? count - 1 : top)
                }
                function settleAtNewest(attempts) {
                    positionViewAtBeginning()
                    if (attempts > 1)
                        Qt.callLater(settleAtNewest, attempts - 1)
                    else
                        report()
                }
                function scrollToRow(row) {
                    positionViewAtIndex(row, ListView.Center)
                    const item = itemAtIndex(row)
                    if (!item)
                        return
                    const target = Math.max(originY, Math.min(item.y - 0.18 * height, originY + contentHeight - height))
                    scrollAnimation.to = target
                    scrollAnimation.restart()
                }

                onContentYChanged: report()
                onCountChanged: Qt.callLater(report)
                onHeightChanged: Qt.callLater(report)

                NumberAnimation {
                    id: scrollAnimation
                    target: history
                    property: "contentY"
                    duration: 240
                    easing.type: Easing.OutCubic
                }

                // What a row shows is made from the page's components below, not from components
                // declared anew with every row; the made item reads its row from this Loader.
                delegate: Loader {
                    required property int index
                    required property string rowKey
                    required property int kind
                    required property var messageId
                    required property var bubble
                    required property var card
                    required property var transcript
                    required property bool outgoing

                    width: ListView.view.width
                    sourceComponent: kind !== 5 ? cardRow : transcript.text === undefined ? messageRow : transcribedRow
                }

                Component {
                    id: messageRow
                    MessageBubble {
                        // The delegate, or a transcribed row's own Loader that passes the row on.
                        readonly property Item row: parent
                        objectName: row.rowKey
                        bubble: row.bubble
                        mediaSource: page.model.mediaSource
                        viewWidth: row.width
                        style: messageStyle
                        texts: messageTexts
                        onReplyTapped: page.model.openReplyOf(row.messageId)
                        onSenderTapped: page.model.openSender(row.messageId)
                        onForwardAuthorTapped: page.model.openForwardAuthor(row.messageId)
                        onForwardSourceTapped: page.model.openForwardSource(row.messageId)
                        onLongPressed: actionsLayer.longPressed(this, row.rowKey, row.messageId, row.bubble)
                        onTapped: if (page.selection.active) page.selection.toggle(row.messageId)
                        onAddReactionTapped: actionsLayer.longPressed(this, row.rowKey, row.messageId, row.bubble)
                        onReactionTapped: (emoji) => actionsLayer.react(row.messageId, emoji)
                        onMediaTapped: {
                            if (row.bubble.isImage)
                                page.model.openImage(row.messageId)
                            else if (row.bubble.isVideo || row.bubble.isFile)
                                page.model.openAttachment(row.messageId)
                        }
                    }
                }
                Component {
                    id: transcribedRow
                    Column {
                        id: transcribed
                        readonly property Item row: parent
                        Loader {
                            readonly property string rowKey: transcribed.row.rowKey
                            readonly property var messageId: transcribed.row.messageId
                            readonly property var bubble: transcribed.row.bubble
                            width: transcribed.row.width
                            sourceComponent: messageRow
                        }
                        TranscriptCard {
                            objectName: "transcript-" + transcribed.row.rowKey
                            width: transcribed.row.width
                            transcript: transcribed.row.transcript
                            outgoing: transcribed.row.outgoing
                        }
                    }
                }
                Component {
                    id: cardRow
                    HistoryCard {
                        readonly property Item row: parent
                        objectName: row.rowKey
                        width: row.width
                        kind: row.kind
                        card: row.card
                        model: page.model
                    }
                }
            }
        }
        Composer {
            id: composerArea
            objectName: "composer"
            Layout.fillWidth: true
            composer: page.composer
        }
    }

    DropArea {
        objectName: "dropArea"
        anchors.fill: parent
        onEntered: page.composer.setDropHover(true)
        onExited: page.composer.setDropHover(false)
        onDropped: (drop) => page.composer.drop(drop.urls)
    }
    Rectangle {
        objectName: "dropOverlay"
        anchors.fill: parent
        color: "#66000000"
        opacity: page.composer.dropHover ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 140 } }
        Rectangle {
            anchors.centerIn: parent
            width: 160
            height: 160
            radius: 24
            color: AppTheme.colors.surface
            MaterialIcon { anchors.centerIn: parent; text: "\ue2c6"; size: 72; color: AppTheme.colors.primary }
        }
    }

    RoundButton {
        id: jumpButton
        objectName: "jumpToLatest"
        // A click leaves the keyboard with the composer.
        focusPolicy: Qt.TabFocus
        visible: page.model.jumpShown
        width: 52
        height: 52
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: composerArea.height + (page.model.callShown ? 92 : 24)
        Material.background: AppTheme.colors.surface
        Material.elevation: 6
        contentItem: MaterialIcon { text: "\ue313"; size: 28; color: AppTheme.colors.onSurface }
        onClicked: page.model.jumpToLatest()

        Rectangle {
            objectName: "jumpBadge"
            visible: page.model.jumpBadge !== ""
            x: parent.width - width + 2
            y: 2 - height / 2
            width: Math.max(height, badgeLabel.implicitWidth + 10)
            height: badgeLabel.implicitHeight + 4
            radius: height / 2
            color: AppTheme.chatColors.unreadBadge
            Label {
                id: badgeLabel
                objectName: "jumpBadgeText"
                anchors.centerIn: parent
                text: page.model.jumpBadge
                color: "white"
                font.pixelSize: 11
                font.bold: true
            }
        }
    }

    ViewSlot {
        objectName: "callStripSlot"
        // Built only while shown: most of the time there is no call.
        active: page.model.callShown
        visible: page.model.callShown
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: composerArea.height + 8
        viewName: "CallOverlay"
        placeholderShown: false
        // The overlay's accept, reject, hang-up and open are the page model's acceptCall(),
        // rejectCall(), hangupCall() and openCallsScreen().
        viewProperties: ({ chat: page.chat, conversation: page.model, call: page.model.currentCall,
                           desktop: page.model.currentDesktop })
    }

    MessageActionsLayer {
        id: actionsLayer
        anchors.fill: parent
        model: page.model
        composer: page.composer
        selection: page.selection
        messageStyle: messageStyle
        messageTexts: messageTexts
        onNotice: (text) => notice.show(text)
    }

    FloatingNotice {
        id: notice
        onActionTriggered: page.composer.retryVoice()
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
    }
}
