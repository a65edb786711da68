import QtQuick
import QtQuick.Controls
import Talvo.Widgets
import Talvo.Message

// The video of a message, played inline after a tap: a box at the video's proportions with its
// size, a play or pause button and the bubble's status over it.
Item {
    id: root

    property MessageMediaSource source: null
    property string mediaRef
    property string attachmentRef
    property string nameHint
    property real maxWidth: 260
    property Component statusOverlay: null
    required property MessageStyle style
    // The screen's message texts (MessageTexts); the defaults' without.
    property QtObject texts: null
    // Why the video cannot show (the multimedia module missing); empty where it can.
    readonly property string videoProblem: ViewFileCheck.problem(Qt.resolvedUrl("MessageVideoOutput.qml"))

    readonly property alias viewModel: model

    implicitWidth: layout.width
    implicitHeight: layout.height
    Behavior on implicitWidth { NumberAnimation { duration: 120 } }
    Behavior on implicitHeight { NumberAnimation { duration: 120 } }

    VideoMessagePreviewViewModel {
        id: model
        source: root.source
        mediaRef: root.mediaRef
        attachmentRef: root.attachmentRef
        nameHint: root.nameHint
        videoSink: output.item ? output.item.videoSink : null
    }

    MediaBoxSize {
        id: layout
        sourceWidth: 100 * model.aspectRatio
        sourceHeight: 100
        maxWidth: root.maxWidth
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        clip: true
        color: model.isReady ? "black" : root.style.surfaceHighest

        Loader {
            id: output
            anchors.fill: parent
            visible: model.isReady
            active: root.videoProblem === ""
            source: "MessageVideoOutput.qml"
        }
        Text {
            objectName: "videoUnavailable"
            anchors.fill: parent
            anchors.margins: 12
            visible: root.videoProblem !== ""
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignBottom
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: root.style.primary
            text: (root.texts ?? MessageDefaults.texts).videoUnavailable
        }

        BusyIndicator {
            anchors.centerIn: parent
            visible: model.isLoading
            running: visible
        }
        Text {
            anchors.centerIn: parent
            visible: !model.isReady && !model.isLoading
            font.family: "Material Icons"
            font.pixelSize: 44
            color: root.style.primary
            text: model.hasFailed ? "\ue039" : "\ue04b" // play circle outline, videocam
        }

        MediaOverlayBadge {
            visible: model.sizeLabel !== ""
            x: 8
            y: 8
            label: model.sizeLabel
        }

        Rectangle {
            anchors.centerIn: parent
            visible: model.isReady
            width: 48
            height: 48
            radius: 24
            color: Qt.rgba(0, 0, 0, 0.45)
            Text {
                anchors.centerIn: parent
                font.family: "Material Icons"
                font.pixelSize: 30
                color: "white"
                text: model.isPlaying ? "\ue034" : "\ue037"
            }
        }

        Loader {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 8
            active: root.statusOverlay !== null
            sourceComponent: root.statusOverlay
        }
    }

    TapHandler {
        enabled: root.videoProblem === ""
        onTapped: model.togglePlayback()
    }
}
