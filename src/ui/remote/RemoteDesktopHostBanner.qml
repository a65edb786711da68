import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo

// The host's reminder while its screen is watched: who watches, the file access status pills and
// "Stop sharing", which runs `stop`.
Rectangle {
    id: banner
    objectName: "remoteDesktopHostBanner"

    required property string peerTitle
    property var statuses: []
    // The home screen's view-model; its stopSharing() is the stop action when no other is given.
    property var home
    property var stop: () => { if (home) home.stopSharing() }

    readonly property color ink: AppTheme.colors.onErrorContainer

    implicitHeight: row.implicitHeight + 12
    color: AppTheme.colors.errorContainer

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 8

        MaterialIcon {
            text: "\ue0e2"
            size: 20
            color: banner.ink
        }
        Label {
            objectName: "hostBannerText"
            Layout.fillWidth: true
            elide: Text.ElideRight
            maximumLineCount: 1
            color: banner.ink
            text: qsTr("%1 is viewing your screen").arg(banner.peerTitle)
            textFormat: Text.PlainText
        }
        Repeater {
            model: banner.statuses
            Rectangle {
                required property string modelData
                objectName: "hostBannerPill"
                implicitWidth: pill.implicitWidth + 16
                implicitHeight: pill.implicitHeight + 6
                radius: height / 2
                color: "transparent"
                border.color: banner.ink
                border.width: 1

                Label {
                    id: pill
                    anchors.centerIn: parent
                    font.bold: true
                    font.pixelSize: 11
                    color: banner.ink
                    text: parent.modelData
                }
            }
        }
        Button {
            objectName: "hostBannerStop"
            flat: true
            text: qsTr("Stop sharing")
            Material.foreground: banner.ink
            onClicked: banner.stop()
        }
    }
}
