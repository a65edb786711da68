import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Remote

// The viewer's toolbar on a dark rounded panel: the peer's name, quality, file manager,
// clipboard, full screen and disconnect.
Rectangle {
    id: toolbar
    objectName: "viewerToolbar"

    required property RemoteDesktopViewerScreenViewModel model
    signal fileManagerRequested()
    // A menu closed: the keys go back to the video area.
    signal menuClosed()

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 8
    radius: 12
    color: "#dd1e1e1e"

    component ToolbarButton: ToolButton {
        id: button
        property string glyph
        property string tip
        property color glyphColor: "white"
        // The keys stay with the video area, and through it with the host.
        focusPolicy: Qt.NoFocus
        contentItem: MaterialIcon {
            text: button.glyph
            size: 22
            color: button.glyphColor
            opacity: button.enabled ? 1 : 0.38
        }
        ToolTip.visible: hovered && tip !== ""
        ToolTip.text: tip
        ToolTip.delay: 500
    }

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 0

        Label {
            objectName: "viewerPeerName"
            Layout.leftMargin: 8
            Layout.rightMargin: 4
            Layout.maximumWidth: 220
            color: "white"
            elide: Text.ElideRight
            text: toolbar.model.peerName
            textFormat: Text.PlainText
        }
        ToolbarButton {
            id: qualityButton
            objectName: "viewerQuality"
            glyph: "\ue429"
            tip: qsTr("Quality")
            onClicked: qualityMenu.open()

            Menu {
                id: qualityMenu
                objectName: "viewerQualityMenu"
                y: qualityButton.height
                onClosed: toolbar.menuClosed()

                Repeater {
                    model: [qsTr("Auto"), qsTr("High"), qsTr("Medium"), qsTr("Low")]
                    MenuItem {
                        id: qualityItem
                        required property string modelData
                        required property int index
                        objectName: "viewerQuality" + index
                        contentItem: RowLayout {
                            spacing: 8
                            MaterialIcon {
                                text: "\ue5ca"
                                size: 18
                                color: Material.foreground
                                opacity: toolbar.model.quality === qualityItem.index ? 1 : 0
                            }
                            Label {
                                Layout.fillWidth: true
                                text: qualityItem.modelData
                            }
                        }
                        onTriggered: toolbar.model.setQuality(index)
                    }
                }
            }
        }
        ToolbarButton {
            objectName: "viewerFileManager"
            glyph: "\ue2c7"
            tip: qsTr("File manager")
            enabled: toolbar.model.fileManagerEnabled
            onClicked: toolbar.fileManagerRequested()
        }
        ToolbarButton {
            id: clipboardButton
            objectName: "viewerClipboard"
            glyph: "\ue14f"
            tip: qsTr("Send clipboard")
            onClicked: clipboardMenu.open()

            Menu {
                id: clipboardMenu
                objectName: "viewerClipboardMenu"
                y: clipboardButton.height
                onClosed: toolbar.menuClosed()

                MenuItem {
                    objectName: "viewerSendClipboard"
                    text: qsTr("Send clipboard")
                    onTriggered: toolbar.model.syncClipboard()
                }
                MenuItem {
                    objectName: "viewerReceiveClipboard"
                    text: qsTr("Receive clipboard")
                    onTriggered: toolbar.model.receiveClipboard()
                }
            }
        }
        ToolbarButton {
            objectName: "viewerFullscreen"
            glyph: "\ue5d0"
            tip: qsTr("Fullscreen")
            onClicked: toolbar.model.toggleFullscreen()
        }
        ToolbarButton {
            objectName: "viewerDisconnect"
            glyph: "\ue0b1"
            glyphColor: "#ef5350"
            tip: qsTr("Disconnect")
            onClicked: toolbar.model.disconnect()
        }
    }
}
