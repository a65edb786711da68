import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.RemoteFiles

// The remote file manager of a session as a modal popup over its parent: the local and the remote
// pane, the copy actions between them, the transfer banner and the recent transfers. A click
// outside or the cross closes it; each opening starts afresh over the engine.
Popup {
    id: dialog

    // The session's RemoteDesktopService.
    required property QtObject engine
    readonly property RemoteDesktopFileManagerViewModel viewModel: content.item ? content.item.viewModel : null

    signal notice(string text)

    // The colour of a tone ("primary", "secondary", "error", "neutral") at the given opacity.
    function tint(tone, opacity) {
        const base = tone === "primary" ? AppTheme.colors.primary
                   : tone === "error" ? AppTheme.colors.error
                   : tone === "secondary" ? AppTheme.colors.onSecondaryContainer
                   : AppTheme.colors.bodyMedium
        return Qt.rgba(base.r, base.g, base.b, opacity)
    }

    parent: Overlay.overlay
    modal: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    width: Math.min(1220, parent.width - 48)
    height: Math.min(780, parent.height - 48)
    padding: 16
    Material.background: AppTheme.colors.background

    contentItem: Loader {
        id: content
        active: dialog.visible
        sourceComponent: Item {
            readonly property alias viewModel: vm
            RemoteDesktopFileManagerViewModel {
                id: vm
                engine: dialog.engine
                onNotice: text => dialog.notice(text)
            }
            Component.onDestruction: vm.close()
            DialogBody { anchors.fill: parent; vm: vm; onCloseRequested: dialog.close() }
        }
    }

    component DialogBody: ColumnLayout {
        id: body
        required property RemoteDesktopFileManagerViewModel vm
        readonly property var texts: vm.texts
        signal closeRequested()
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                text: body.texts.title
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: AppTheme.colors.titleMedium
            }
            Chip {
                objectName: "channelChip"
                visible: body.vm.hasSession
                text: body.vm.channelChipText
                tone: body.vm.channelReady ? "primary" : "secondary"
            }
            Chip {
                objectName: "accessChip"
                visible: body.vm.hasSession
                text: body.vm.accessChipText
                tone: body.vm.accessChipTone
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "closeButton"
                contentItem: MaterialIcon { text: "\ue5cd"; color: AppTheme.colors.bodyLarge }
                onClicked: body.closeRequested()
            }
        }

        Rectangle {
            objectName: "transferBanner"
            Layout.fillWidth: true
            visible: body.vm.bannerVisible
            implicitHeight: bannerColumn.implicitHeight + 20
            radius: 10
            color: dialog.tint(body.vm.bannerTone, 0.14)

            ColumnLayout {
                id: bannerColumn
                anchors.fill: parent
                anchors.margins: 10
                spacing: 6
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: body.vm.bannerTitle
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        font.weight: Font.DemiBold
                        color: AppTheme.colors.bodyLarge
                    }
                    Label {
                        objectName: "bannerCount"
                        visible: text !== ""
                        text: body.vm.bannerCount
                        color: AppTheme.colors.bodyMedium
                    }
                    Button {
                        objectName: "cancelTransferButton"
                        visible: body.vm.canCancel
                        flat: true
                        text: body.texts.cancelTransfer
                        onClicked: body.vm.cancelCurrentTransfer()
                    }
                }
                ProgressBar {
                    Layout.fillWidth: true
                    indeterminate: body.vm.bannerProgress < 0
                    value: Math.max(0, body.vm.bannerProgress)
                }
                Label {
                    visible: text !== ""
                    text: body.vm.bannerStats
                    font.pixelSize: 12
                    color: AppTheme.colors.bodyMedium
                }
                Label {
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: body.vm.bannerMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: AppTheme.colors.error
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 12

            RdFilePane {
                objectName: "localPane"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                texts: body.texts
                title: body.texts.local
                location: body.vm.localLocationText
                canGoUp: body.vm.localCanGoUp
                loading: body.vm.localLoading
                error: body.vm.localError
                statusText: ""
                emptyText: body.vm.localEmptyText
                selectionCount: body.vm.localSelectionCount
                model: body.vm.localModel
                onToggled: row => body.vm.toggleLocalEntry(row)
                onRootsRequested: body.vm.loadLocal("")
                onUpRequested: body.vm.goUpLocal()
                onRefreshRequested: body.vm.refreshLocal()
                onClearRequested: body.vm.clearLocalSelection()
            }

            ColumnLayout {
                Layout.preferredWidth: 190
                Layout.maximumWidth: 190
                Layout.alignment: Qt.AlignVCenter
                spacing: 8
                Button {
                    objectName: "sendToRemoteButton"
                    Layout.fillWidth: true
                    highlighted: true
                    enabled: body.vm.canSendToRemote
                    text: body.texts.sendToRemote
                    font.capitalization: Font.MixedCase
                    font.pixelSize: 12
                    leftPadding: 6
                    rightPadding: 6
                    onClicked: body.vm.copySelectedToRemote()
                }
                ActionNote {
                    objectName: "readOnlyNote"
                    visible: body.vm.showsReadOnlyNote
                    text: body.texts.readOnly
                }
                ActionNote {
                    visible: body.vm.localSelectionCount > 0
                    text: body.vm.localSelectionText
                }
                Button {
                    objectName: "copyToLocalButton"
                    Layout.fillWidth: true
                    Material.background: AppTheme.colors.secondaryContainer
                    Material.foreground: AppTheme.colors.onSecondaryContainer
                    enabled: body.vm.canCopyToLocal
                    text: body.texts.copyToLocal
                    font.capitalization: Font.MixedCase
                    font.pixelSize: 12
                    leftPadding: 6
                    rightPadding: 6
                    onClicked: body.vm.copySelectedToLocal()
                }
                ActionNote {
                    visible: body.vm.remoteSelectionCount > 0
                    text: body.vm.remoteSelectionText
                }
                ActionNote {
                    objectName: "transferBusyNote"
                    visible: body.vm.transferBusy
                    text: body.texts.transferInProgress
                }
            }

            RdFilePane {
                id: remotePane
                objectName: "remotePane"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                texts: body.texts
                title: body.texts.remote
                location: body.vm.remoteLocationText
                canGoUp: body.vm.remoteCanGoUp
                loading: body.vm.remoteLoading
                error: body.vm.remoteError
                statusText: body.vm.remoteShowsStatus ? body.vm.remoteStatusText : ""
                emptyText: body.vm.remoteEmptyText
                selectionCount: body.vm.remoteSelectionCount
                model: body.vm.remoteModel
                highlighted: body.vm.dropHighlight
                onToggled: row => body.vm.toggleRemoteEntry(row)
                onRootsRequested: body.vm.loadRemote("")
                onUpRequested: body.vm.goUpRemote()
                onRefreshRequested: body.vm.refreshRemote()
                onClearRequested: body.vm.clearRemoteSelection()

                DropArea {
                    anchors.fill: parent
                    enabled: body.vm.acceptsDrops
                    keys: ["text/uri-list"]
                    onEntered: body.vm.dropHighlight = true
                    onExited: body.vm.dropHighlight = false
                    onDropped: drop => {
                        body.vm.sendDroppedToRemote(drop.urls)
                        drop.accept(Qt.CopyAction)
                    }
                }
            }
        }

        Rectangle {
            objectName: "historyPanel"
            Layout.fillWidth: true
            visible: body.vm.historyRows.length > 0
            implicitHeight: historyTitle.implicitHeight + Math.min(historyList.contentHeight, 156) + 26
            radius: 10
            color: AppTheme.colors.surface

            Label {
                id: historyTitle
                x: 10
                y: 10
                text: body.texts.recentTransfers
                font.weight: Font.DemiBold
                color: AppTheme.colors.titleMedium
            }
            ListView {
                id: historyList
                anchors.fill: parent
                anchors.topMargin: historyTitle.implicitHeight + 16
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                anchors.bottomMargin: 10
                clip: true
                spacing: 6
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                model: body.vm.historyRows
                delegate: RowLayout {
                    required property var modelData
                    width: ListView.view.width
                    spacing: 10
                    MaterialIcon {
                        text: modelData.completed ? "\ue86c" : "\ue000"
                        size: 20
                        color: modelData.completed ? AppTheme.colors.primary : AppTheme.colors.error
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            Layout.fillWidth: true
                            text: modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: AppTheme.colors.bodyLarge
                        }
                        Label {
                            text: modelData.stats
                            font.pixelSize: 12
                            color: AppTheme.colors.bodyMedium
                        }
                        Label {
                            Layout.fillWidth: true
                            visible: modelData.target !== ""
                            text: modelData.target
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            font.pixelSize: 12
                            color: AppTheme.colors.bodyMedium
                        }
                    }
                }
            }
        }

        Dialog {
            id: conflictDialog
            objectName: "conflictDialog"
            parent: Overlay.overlay
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 440)
            modal: true
            closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
            visible: body.vm.conflictName !== ""
            title: body.texts.fileAlreadyExists
            onClosed: body.vm.answerConflict(-1)

            Label {
                width: parent.width
                text: body.vm.conflictText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppTheme.colors.bodyLarge
            }
            footer: DialogButtonBox {
                Button {
                    objectName: "conflictSkip"
                    flat: true
                    text: body.texts.skip
                    onClicked: body.vm.answerConflict(2)
                }
                Button {
                    objectName: "conflictKeepBoth"
                    flat: true
                    text: body.texts.keepBoth
                    onClicked: body.vm.answerConflict(0)
                }
                Button {
                    objectName: "conflictOverwrite"
                    highlighted: true
                    text: body.texts.overwrite
                    onClicked: body.vm.answerConflict(1)
                }
            }
        }

    }

    component Chip: Label {
        property string tone
        leftPadding: 10
        rightPadding: 10
        topPadding: 4
        bottomPadding: 4
        font.pixelSize: 12
        color: AppTheme.colors.bodyLarge
        background: Rectangle {
            radius: height / 2
            color: dialog.tint(parent.tone, 0.16)
        }
    }

    component ActionNote: Label {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: AppTheme.colors.bodyMedium
    }
}
