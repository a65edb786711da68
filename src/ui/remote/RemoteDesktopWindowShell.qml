import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Remote

// The whole content of a remote desktop viewer window: "Connecting..." while the window signs in
// and asks the host, the failure with "Retry", then the viewer without a title bar. Closing the
// window waits until the session is hung up and the window's own service and database are closed.
Page {
    id: shell
    objectName: "remoteDesktopWindowShell"

    // The window arguments' JSON keys, as the start-up hands them to the home view.
    property var arguments: ({})
    readonly property RemoteDesktopWindowShellViewModel model: RemoteDesktopWindowShellViewModel {
        arguments: shell.arguments
    }
    readonly property bool titled: model.view === RemoteDesktopWindowShellViewModel.Loading
                                   || model.view === RemoteDesktopWindowShellViewModel.Failed

    Component.onCompleted: model.start()

    Connections {
        target: shell.Window.window
        function onClosing(close) { close.accepted = shell.model.requestExit() }
    }
    Connections {
        target: shell.model
        function onExitAllowed() { shell.Window.window.close() }
    }

    header: ToolBar {
        objectName: "windowShellTitleBar"
        visible: shell.titled
        implicitHeight: 56
        background: Rectangle { color: AppTheme.colors.titleBar }
        RowLayout {
            anchors.fill: parent
            Label {
                objectName: "windowShellTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                text: shell.model.peerName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 20
                font.weight: Font.Medium
                color: AppTheme.colors.onTitleBar
            }
        }
    }

    background: Rectangle { color: AppTheme.colors.screenBackground }

    ColumnLayout {
        objectName: "windowShellLoading"
        anchors.centerIn: parent
        visible: shell.model.view === RemoteDesktopWindowShellViewModel.Loading
        spacing: 16

        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            running: parent.visible
        }
        Label {
            objectName: "windowShellConnecting"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Connecting...")
            font.pixelSize: 16
            color: AppTheme.colors.bodyLarge
        }
    }

    ColumnLayout {
        objectName: "windowShellFailed"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        visible: shell.model.view === RemoteDesktopWindowShellViewModel.Failed
        spacing: 20

        Label {
            objectName: "windowShellError"
            Layout.fillWidth: true
            text: shell.model.serverUnavailable ? qsTr("Server unavailable") : shell.model.errorText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 16
            color: AppTheme.colors.bodyLarge
        }
        Button {
            objectName: "windowShellRetry"
            Layout.alignment: Qt.AlignHCenter
            highlighted: true
            text: qsTr("Retry")
            onClicked: shell.model.retry()
        }
    }

    Loader {
        objectName: "windowShellViewer"
        anchors.fill: parent
        active: shell.model.view === RemoteDesktopWindowShellViewModel.Ready
        sourceComponent: RemoteDesktopViewerScreen { chat: shell.model.chat }
    }
}
