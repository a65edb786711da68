import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Remote

// The viewer's side of a remote desktop session: the host's screen taking the pointer, wheel and
// keys, the waiting overlay, and the toolbar in the top right corner. A page over another screen,
// or a viewer window's whole content.
Rectangle {
    id: screen
    objectName: "remoteDesktopViewerScreen"

    property ChatSessionHandle chat
    // The mouse's back button is the remote desktop's, not the page stack's.
    readonly property bool keepsBackButton: true
    readonly property RemoteDesktopViewerScreenViewModel model: RemoteDesktopViewerScreenViewModel {
        chat: screen.chat
        canClose: screen.StackView.view !== null && screen.StackView.index > 0
        videoSink: video.videoSink
    }

    color: "black"
    // A black page in either theme: its controls and menus are always the dark ones.
    Material.theme: Material.Dark

    Connections {
        target: screen.model
        function onCloseRequested() {
            fileManager.active = false
            const stack = screen.StackView.view
            if (stack && stack.currentItem === screen)
                stack.pop()
        }
    }

    // The page of the file manager's dialog, registered by name; it gets the engine as `service`,
    // is opened when loaded and unloaded once closed.
    Loader {
        id: fileManager
        objectName: "fileManagerSlot"
        active: false

        function show() {
            if (!ViewRegistry.has("RemoteDesktopFileManagerDialog"))
                return
            setSource(ViewRegistry.url("RemoteDesktopFileManagerDialog"), { engine: screen.model.service })
            active = true
        }

        onLoaded: {
            if (item.closed)
                item.closed.connect(() => {
                    fileManager.active = false
                    inputArea.forceActiveFocus()
                })
            if (item.open)
                item.open()
        }
    }

    Item {
        anchors.fill: parent
        visible: screen.model.page === RemoteDesktopViewerScreenViewModel.Session

        RdScreenView {
            id: video
            objectName: "viewerVideo"
            anchors.fill: parent
        }
        RemoteDesktopInputArea {
            id: inputArea
            objectName: "viewerInputArea"
            anchors.fill: parent
            onInputMessage: (message) => screen.model.sendInput(message)
            onFullscreenRequested: screen.model.toggleFullscreen()
        }
        Rectangle {
            objectName: "viewerOverlay"
            anchors.fill: parent
            visible: screen.model.overlay !== RemoteDesktopViewerScreenViewModel.None
            color: "#99000000"

            ColumnLayout {
                anchors.centerIn: parent
                spacing: 16

                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    running: parent.parent.visible
                    Material.accent: "white"
                }
                Label {
                    objectName: "viewerOverlayText"
                    Layout.alignment: Qt.AlignHCenter
                    color: "white"
                    text: {
                        switch (screen.model.overlay) {
                        case RemoteDesktopViewerScreenViewModel.RequestSent: return qsTr("Remote desktop request sent")
                        case RemoteDesktopViewerScreenViewModel.Connecting: return qsTr("Connecting…")
                        case RemoteDesktopViewerScreenViewModel.Reconnecting: return qsTr("Reconnecting…")
                        case RemoteDesktopViewerScreenViewModel.WaitingForScreen: return qsTr("Waiting for host screen…")
                        default: return ""
                        }
                    }
                }
            }
        }
        RemoteDesktopToolbar {
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 12
            model: screen.model
            onFileManagerRequested: fileManager.show()
            onMenuClosed: inputArea.forceActiveFocus()
        }
    }

    BusyIndicator {
        objectName: "viewerSpinner"
        anchors.centerIn: parent
        visible: screen.model.page === RemoteDesktopViewerScreenViewModel.Waiting
        running: visible
        Material.accent: "white"
    }

    ColumnLayout {
        objectName: "viewerEnded"
        anchors.centerIn: parent
        visible: screen.model.page === RemoteDesktopViewerScreenViewModel.Ended
        spacing: 12

        MaterialIcon {
            Layout.alignment: Qt.AlignHCenter
            text: "\ue30c"
            size: 56
            color: "#bdbdbd"
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            color: "white"
            text: qsTr("Remote desktop session ended")
        }
    }
}
