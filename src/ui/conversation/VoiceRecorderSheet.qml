import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Conversation

// The voice note recorder at the bottom of the page: the elapsed time, Cancel and Send voice.
Popup {
    id: root

    required property VoiceRecorderSheetViewModel model

    objectName: "voiceRecorderSheet"
    modal: true
    focus: true
    parent: Overlay.overlay
    width: parent ? parent.width : 400
    y: parent ? parent.height - height : 0
    padding: 16
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { color: AppTheme.colors.surface; radius: 16 }
    onClosed: model.dismiss()

    Connections {
        target: root.model
        function onFinished() { root.close() }
    }

    contentItem: ColumnLayout {
        spacing: 12
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 36; height: 4; radius: 2
            color: AppTheme.colors.divider
        }
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 64; height: 64; radius: 32
            color: AppTheme.colors.secondaryContainer
            MaterialIcon { anchors.centerIn: parent; text: "\ue029"; size: 32; color: AppTheme.colors.primary }
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: root.model.title
            font.pixelSize: 18
            color: AppTheme.colors.onSurface
        }
        Item {
            Layout.fillWidth: true
            implicitHeight: 28
            BusyIndicator { anchors.centerIn: parent; height: 28; width: 28; visible: root.model.preparing; running: visible }
            Label {
                objectName: "voiceStatus"
                anchors.centerIn: parent
                visible: !root.model.preparing
                text: root.model.statusText
                color: root.model.errorText !== "" ? AppTheme.colors.error : AppTheme.colors.onSurface
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Button {
                Layout.fillWidth: true
                flat: true
                Material.foreground: AppTheme.colors.primary
                enabled: root.model.cancelEnabled
                text: root.model.cancelText
                onClicked: root.model.cancel()
            }
            Button {
                objectName: "voiceSend"
                Layout.fillWidth: true
                highlighted: true
                enabled: root.model.sendEnabled
                text: root.model.sendText
                onClicked: root.model.send()
            }
        }
    }
}
