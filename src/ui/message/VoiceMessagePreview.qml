import QtQuick
import QtQuick.Controls
import Talvo.Message

// The voice note player: a round play button, the title, a progress bar and position / length.
Item {
    id: root

    property MessageMediaSource source: null
    property string mediaRef
    property real viewWidth: 400
    required property MessageStyle style
    required property MessageTexts texts

    readonly property alias viewModel: model
    readonly property string label: model.isLoading ? texts.loadingVoice : model.timeLabel

    implicitWidth: Math.max(156, Math.min(Math.min(0.72 * viewWidth, 240),
                                          Math.max(titleMetrics.advanceWidth, labelMetrics.advanceWidth) + 84))
    implicitHeight: 52

    VoiceMessagePreviewViewModel {
        id: model
        source: root.source
        mediaRef: root.mediaRef
    }

    TextMetrics { id: titleMetrics; text: root.texts.voiceMessage; font.pixelSize: 16; font.weight: Font.DemiBold }
    TextMetrics { id: labelMetrics; text: root.label; font.pixelSize: 12 }

    Row {
        anchors.fill: parent
        spacing: 10

        Rectangle {
            width: 40
            height: 40
            radius: 20
            anchors.verticalCenter: parent.verticalCenter
            color: root.style.primary

            BusyIndicator {
                anchors.centerIn: parent
                width: 28
                height: 28
                running: model.isLoading
                visible: running
            }
            Text {
                anchors.centerIn: parent
                visible: !model.isLoading
                font.family: "Material Icons"
                font.pixelSize: 26
                color: "white"
                text: model.isPlaying ? "\ue034" : "\ue037" // pause, play arrow
            }
        }

        Column {
            width: parent.width - 50
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Text {
                width: parent.width
                text: root.texts.voiceMessage
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: root.style.text
            }
            Rectangle {
                width: parent.width
                height: 3
                radius: 1.5
                color: root.style.shade
                Rectangle {
                    width: parent.width * model.progress
                    height: parent.height
                    radius: parent.radius
                    color: root.style.primary
                }
            }
            Text {
                text: root.label
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: root.style.muted
            }
        }
    }

    TapHandler {
        onTapped: model.togglePlayback()
    }
}
