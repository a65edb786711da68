import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Widgets
import Talvo.Calls

// The calls screen, as the Calls tab or a pushed page: the full-screen view of the call while one
// is not over, else the call history.
Rectangle {
    id: screen
    objectName: "callsScreen"

    property ChatSessionHandle chat
    readonly property CallsScreenViewModel model: CallsScreenViewModel { chat: screen.chat }
    readonly property var metrics: model.metrics(width, height)
    readonly property bool remoteDesktop: model.mediaType === 3
    // Call states by position.
    readonly property int outgoing: 0
    readonly property int incoming: 1
    readonly property int ringing: 2
    readonly property int active: 3

    // Pushed over another page (not the Calls tab): it offers the way back, and goes back by itself
    // once the call it was opened for is over.
    readonly property bool pushed: StackView.view !== null && StackView.index > 0
    readonly property bool callShown: model.fullscreen
    onCallShownChanged: if (!callShown) leave()

    function leave() {
        // Only while it is the top page (arriving included): a page opened over it stays.
        if (pushed && StackView.view.currentItem === screen)
            StackView.view.pop(StackView.view.get(StackView.index - 1))
    }

    color: AppTheme.colors.screenBackground
    // As the application's window sets them, so that the page looks the same wherever it is hosted.
    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    Material.accent: AppTheme.colors.primary

    Connections {
        target: screen.model
        function onNotice(text) { notice.show(text) }
        function onConfirmRequested(dialog) { screen.showDialog(confirmDialog, dialog) }
        function onNoteDialogRequested(dialog) { screen.showDialog(noteDialog, dialog) }
        function onActionsRequested(callId, title, rows) {
            actionsSheet.callId = callId
            actionsSheet.title = title
            actionsSheet.rows = rows
            actionsSheet.open()
        }
    }

    function showDialog(component, dialog) {
        const shown = component.createObject(screen.Window.window ? screen.Window.window.contentItem : screen,
                                             { model: dialog })
        shown.closed.connect(shown.destroy)
        shown.open()
    }

    // What the user can do about a blocked or missing microphone or camera.
    Dialog {
        id: fixHelp
        objectName: "callFixHelp"
        Material.theme: screen.Material.theme
        Material.accent: AppTheme.colors.primary
        title: screen.model.support.helpTitle
        modal: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(screen.width - 32, 400)
        Label {
            anchors.left: parent.left
            anchors.right: parent.right
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: screen.model.support.recoveryText
        }
        footer: DialogButtonBox {
            Button {
                objectName: "callFixHelpOk"
                flat: true
                text: screen.model.support.okLabel
                onClicked: fixHelp.close()
            }
        }
    }

    Component {
        id: confirmDialog
        CallConfirmDialog {}
    }
    Component {
        id: noteDialog
        PrivateContactNoteDialog { deleteColor: AppTheme.colors.error }
    }

    // The actions of one history entry, from the bottom edge; each row closes it.
    Drawer {
        id: actionsSheet
        objectName: "callActionsSheet"

        property string callId
        property string title
        property var rows: []

        edge: Qt.BottomEdge
        width: screen.width
        Material.theme: screen.Material.theme
        height: sheetColumn.implicitHeight + 24
        Material.background: AppTheme.colors.surface

        ColumnLayout {
            id: sheetColumn
            anchors.fill: parent
            anchors.topMargin: 12
            spacing: 0
            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.bottomMargin: 8
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 16
                font.bold: true
                color: AppTheme.colors.titleMedium
                text: actionsSheet.title
            }
            Repeater {
                model: actionsSheet.rows
                delegate: ItemDelegate {
                    required property int index
                    required property string modelData
                    objectName: "callAction" + (index + 1)
                    Layout.fillWidth: true
                    text: modelData
                    onClicked: {
                        const callId = actionsSheet.callId
                        actionsSheet.close()
                        screen.model.runHistoryAction(callId, index + 1)
                    }
                }
            }
        }
    }

    ColumnLayout {
        objectName: "callsHistoryView"
        anchors.fill: parent
        anchors.margins: 16
        visible: !screen.model.fullscreen
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            ToolButton {
                objectName: "callsBackButton"
                visible: screen.pushed
                Layout.leftMargin: -8
                Accessible.name: AppLocalizations.back
                contentItem: MaterialIcon {
                    text: "\ue5c4"
                    color: AppTheme.colors.onSurface
                }
                onClicked: screen.leave()
            }
            Text {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                font.pixelSize: 22
                font.bold: true
                color: AppTheme.colors.titleMedium
                text: screen.model.historyTitle
            }
        }
        TextField {
            objectName: "callsSearchField"
            Layout.fillWidth: true
            placeholderText: screen.model.searchHint
            onTextEdited: screen.model.searchQuery = text
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            FilterChip {
                objectName: "callsFilter0"
                selected: screen.model.filter === 0
                text: screen.model.filterLabels[0]
                onClicked: screen.model.filter = 0
            }
            FilterChip {
                objectName: "callsFilter1"
                selected: screen.model.filter === 1
                text: screen.model.filterLabels[1]
                onClicked: screen.model.filter = 1
            }
            FilterChip {
                objectName: "callsFilter2"
                selected: screen.model.filter === 2
                text: screen.model.filterLabels[2]
                onClicked: screen.model.filter = 2
            }
            FilterChip {
                objectName: "callsFilter3"
                selected: screen.model.filter === 3
                text: screen.model.filterLabels[3]
                onClicked: screen.model.filter = 3
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            FeaturePlaceholder {
                objectName: "callsHistoryPlaceholder"
                anchors.fill: parent
                visible: screen.model.emptyState !== 0
                icon: screen.model.emptyState === 2 ? "\uea76" : "\ue0cd"
                title: screen.model.emptyTitle
                message: screen.model.emptyMessage
            }
            ListView {
                objectName: "callsHistoryList"
                anchors.fill: parent
                visible: screen.model.emptyState === 0
                clip: true
                ListKeyboard.enabled: true
                spacing: 4
                model: screen.model.history
                delegate: CallsHistoryTile {
                    width: ListView.view.width
                    calls: screen.model
                    onHelpRequested: fixHelp.open()
                }
            }
        }
    }

    Rectangle {
        objectName: "fullscreenCallView"
        anchors.fill: parent
        visible: screen.model.fullscreen
        gradient: Gradient {
            GradientStop { position: 0; color: AppTheme.colors.surface }
            GradientStop { position: 1; color: AppTheme.colors.screenBackground }
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 20
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                ToolButton {
                    objectName: "minimiseButton"
                    contentItem: MaterialIcon {
                        text: "\ue313"
                        color: AppTheme.colors.onSurface
                    }
                    onClicked: {
                        const stack = screen.StackView.view
                        if (stack && stack.depth > 1)
                            stack.pop()
                    }
                }
                Item { Layout.fillWidth: true }
                Rectangle {
                    radius: height / 2
                    color: AppTheme.colors.secondaryContainer
                    implicitWidth: typeLabel.implicitWidth + 24
                    implicitHeight: typeLabel.implicitHeight + 10
                    Text {
                        id: typeLabel
                        objectName: "callTypeLabel"
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        color: AppTheme.colors.onSecondaryContainer
                        font.pixelSize: 13
                        text: screen.model.typeLabel
                    }
                }
            }
            Text {
                objectName: "callPeerTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 26
                font.bold: true
                color: AppTheme.colors.titleMedium
                text: screen.model.peerTitle
            }
            Text {
                objectName: "callStatus"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 16
                color: AppTheme.colors.primary
                text: screen.model.statusText
            }
            Text {
                objectName: "callSecondary"
                Layout.fillWidth: true
                visible: text.length > 0
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: screen.metrics.secondaryLines
                elide: Text.ElideRight
                font.pixelSize: 14
                color: AppTheme.colors.bodyMedium
                text: screen.model.secondaryText
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                Rectangle {
                    objectName: "remoteDesktopHero"
                    anchors.centerIn: parent
                    visible: screen.remoteDesktop
                    width: screen.metrics.heroSize
                    height: width
                    radius: 0.28 * width
                    color: AppTheme.colors.secondaryContainer
                    MaterialIcon {
                        anchors.centerIn: parent
                        size: 0.42 * parent.width
                        color: AppTheme.colors.onSecondaryContainer
                        text: screen.model.callState === screen.outgoing ? "\ue30a"
                            : screen.model.callState === screen.active ? "\ue0e2" : "\ue30c"
                    }
                }
                VideoStage {
                    objectName: "videoStage"
                    anchors.centerIn: parent
                    visible: screen.model.stageShown
                    model: screen.model.stage
                    width: Math.min(screen.metrics.stageWidth, parent.height * model.aspectRatio)
                    height: width / model.aspectRatio
                    surroundColor: AppTheme.colors.screenBackground
                }
                Rectangle {
                    objectName: "avatarHero"
                    anchors.centerIn: parent
                    visible: !screen.remoteDesktop && !screen.model.stageShown
                    width: screen.metrics.heroSize
                    height: width
                    radius: width / 2
                    color: "transparent"
                    border.width: 1
                    border.color: AppTheme.colors.divider
                    AppAvatar {
                        anchors.centerIn: parent
                        name: screen.model.peerTitle
                        radius: Math.max(0, (parent.width - 20) / 2)
                        backgroundColor: AppTheme.colors.screenBackground
                        surfaceColor: AppTheme.colors.surface
                    }
                }
            }

            RowLayout {
                objectName: "incomingControls"
                Layout.fillWidth: true
                visible: screen.model.incoming
                spacing: 16
                Button {
                    objectName: "declineButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.minimumHeight: screen.metrics.answerButtonHeight
                    enabled: !screen.model.busy
                    background: Rectangle {
                        radius: 16
                        color: AppTheme.colors.errorContainer
                    }
                    contentItem: AnswerLabel {
                        glyph: screen.model.declineSymbol
                        label: screen.model.declineLabel
                        busy: screen.model.busy
                        ink: AppTheme.colors.onErrorContainer
                    }
                    onClicked: screen.model.reject()
                }
                Button {
                    objectName: "answerButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.minimumHeight: screen.metrics.answerButtonHeight
                    enabled: !screen.model.busy
                    background: Rectangle {
                        radius: 16
                        color: AppTheme.colors.primary
                    }
                    contentItem: AnswerLabel {
                        glyph: screen.model.answerSymbol
                        label: screen.model.answerLabel
                        busy: screen.model.busy
                        ink: AppTheme.colors.onPrimary
                    }
                    onClicked: screen.model.accept()
                }
            }

            CallSupportButtons {
                objectName: "fullscreenSupport"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: parent.width
                support: screen.model.support
                onHelpRequested: fixHelp.open()
            }

            Flow {
                objectName: "callActions"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: parent.width
                visible: !screen.model.incoming
                spacing: 12

                CallAction {
                    objectName: "muteAction"
                    visible: screen.model.mediaControlsShown
                    enabled: screen.model.mediaControlsEnabled
                    icon: screen.model.muted ? "\ue02b" : "\ue029"
                    label: screen.model.muteLabel
                    onTriggered: screen.model.toggleMute()
                }
                CallAction {
                    objectName: "speakerAction"
                    visible: screen.model.mediaControlsShown
                    enabled: screen.model.mediaControlsEnabled
                    icon: screen.model.speakerOn ? "\ue050" : "\ue023"
                    label: screen.model.speakerLabel
                    onTriggered: screen.model.toggleSpeaker()
                }
                CallAction {
                    objectName: "fullscreenAction"
                    visible: screen.model.fullscreenActionShown
                    icon: "\ue5d0"
                    label: screen.model.fullscreenLabel
                    onTriggered: screen.model.openRemoteDesktopViewer()
                }
                CallAction {
                    objectName: "endAction"
                    enabled: !screen.model.busy
                    icon: "\ue0b1"
                    label: screen.model.endLabel
                    fill: AppTheme.colors.error
                    ink: AppTheme.colors.onError
                    onTriggered: screen.model.hangup()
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
