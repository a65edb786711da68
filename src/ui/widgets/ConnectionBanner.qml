import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo

// The strip that says the chat service is not connected; it takes no space while connected.
Rectangle {
    id: banner

    property int connectionState: ConnectionStatus.Connected
    readonly property bool shown: connectionState !== ConnectionStatus.Connected
    readonly property bool reconnecting: connectionState === ConnectionStatus.Reconnecting
    readonly property color foreground: reconnecting ? AppTheme.colors.onSecondaryContainer
                                                     : AppTheme.colors.onErrorContainer

    visible: shown
    implicitWidth: shown ? row.implicitWidth + 32 : 0
    implicitHeight: shown ? row.implicitHeight + 16 : 0
    color: reconnecting ? AppTheme.colors.secondaryContainer : AppTheme.colors.errorContainer
    Behavior on color { ColorAnimation { duration: 200 } }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 10

        BusyIndicator {
            visible: banner.reconnecting
            running: visible
            padding: 0
            Material.accent: banner.foreground
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
        }
        MaterialIcon {
            visible: !banner.reconnecting
            text: "\ue2c1"
            size: 18
            color: banner.foreground
        }
        Label {
            objectName: "connectionBannerText"
            Layout.fillWidth: true
            text: banner.reconnecting ? AppLocalizations.connecting : AppLocalizations.serverUnavailable
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: banner.foreground
            Behavior on color { ColorAnimation { duration: 200 } }
        }
    }
}
