import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo

// The strip that says the chat service is not connected; it takes no space while connected.
Rectangle {
    id: banner

    property int connectionState: ConnectionStatus.Connected
    // The server the chat service reaches, "host:port", named while it cannot; empty names none.
    property string serverName
    readonly property bool shown: connectionState !== ConnectionStatus.Connected
    readonly property bool reconnecting: connectionState === ConnectionStatus.Reconnecting
    readonly property color foreground: reconnecting ? AppTheme.colors.onSecondaryContainer
                                                     : AppTheme.colors.onErrorContainer
    // How long the indicator turns once a reconnect begins. Each of its frames redraws the whole
    // window, about a core's work on a software OpenGL driver, and a reconnect can go on for hours
    // while the server is down: after this the strip shows a still symbol beside the same text.
    property int spinLimitMs: 8000
    readonly property bool spinning: reconnecting && visible && spinLimit.running

    visible: shown
    implicitWidth: shown ? row.implicitWidth + 32 : 0
    implicitHeight: shown ? row.implicitHeight + 16 : 0
    color: reconnecting ? AppTheme.colors.secondaryContainer : AppTheme.colors.errorContainer
    Behavior on color { ColorAnimation { duration: 200 } }

    // Starts again each time the banner comes to say "Connecting...".
    Timer {
        id: spinLimit
        interval: banner.spinLimitMs
        running: banner.reconnecting && banner.visible
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 10

        BusyIndicator {
            objectName: "connectionBannerSpinner"
            visible: banner.spinning && !FrameCost.drawnOnCpu
            running: visible
            padding: 0
            Material.accent: banner.foreground
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
        }
        MaterialIcon {
            id: symbol
            objectName: "connectionBannerSymbol"
            visible: !banner.spinning || FrameCost.drawnOnCpu
            // Sync while a reconnect goes on, the offline cloud while disconnected.
            text: banner.reconnecting ? "\ue627" : "\ue2c1"
            size: 18
            color: banner.foreground

            // Where frames are drawn by the processor, the symbol turns in steps in the spinner's
            // place: a frame every 0.4 s rather than sixty a second.
            Timer {
                objectName: "connectionBannerSteps"
                interval: 400
                repeat: true
                running: banner.spinning && FrameCost.drawnOnCpu
                onTriggered: symbol.rotation = (symbol.rotation + 45) % 360
                onRunningChanged: if (!running) symbol.rotation = 0
            }
        }
        Label {
            objectName: "connectionBannerText"
            Layout.fillWidth: true
            text: banner.reconnecting ? AppLocalizations.connecting
                                      : banner.serverName.length > 0
                                        ? AppLocalizations.current.serverUnreachable(banner.serverName)
                                        : AppLocalizations.serverUnavailable
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: banner.foreground
            Behavior on color { ColorAnimation { duration: 200 } }
        }
    }
}
