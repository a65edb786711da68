import QtQuick
import QtQuick.Controls
import Talvo.Widgets
import Talvo.Message

// The image of a message in a rounded box sized from the image's proportions.
Item {
    id: root
    objectName: "imagePreview-" + mediaRef

    property MessageMediaSource source: null
    property string mediaRef
    property bool autoDownloadPhotos: false
    property real maxWidth: 260
    property bool tappable: false
    // The bubble's status row drawn over the picture (media-only bubbles).
    property Component statusOverlay: null
    required property MessageStyle style
    required property MessageTexts texts

    signal tapped()

    readonly property alias status: model.status
    readonly property alias viewModel: model

    implicitWidth: model.boxWidth
    implicitHeight: model.boxHeight
    Behavior on implicitWidth { NumberAnimation { duration: 120 } }
    Behavior on implicitHeight { NumberAnimation { duration: 120 } }

    ImageMessagePreviewViewModel {
        id: model
        source: root.source
        mediaRef: root.mediaRef
        autoDownloadPhotos: root.autoDownloadPhotos
        maxWidth: root.maxWidth
    }

    Rectangle {
        id: box
        anchors.fill: parent
        radius: 12
        color: root.style.neutral
        clip: true

        Image {
            anchors.fill: parent
            visible: model.status === ImageMessagePreviewViewModel.Loaded
            source: model.imageUrl
            asynchronous: true
            autoTransform: true
            fillMode: Image.PreserveAspectCrop
            // Decoded at the box's pixel size, never at the picture's own.
            sourceSize.width: Math.ceil(model.boxWidth * Screen.devicePixelRatio)
            sourceSize.height: Math.ceil(model.boxHeight * Screen.devicePixelRatio)
        }

        Loader {
            anchors.centerIn: parent
            active: model.status === ImageMessagePreviewViewModel.Pending
            sourceComponent: BusyIndicator { running: true }
        }

        Text {
            anchors.centerIn: parent
            width: parent.width - 16
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: model.status === ImageMessagePreviewViewModel.Deferred
                     || model.status === ImageMessagePreviewViewModel.Failed
            text: model.status === ImageMessagePreviewViewModel.Deferred ? root.texts.tapToDownload
                                                                        : root.texts.imageFailed
            textFormat: Text.PlainText
            color: root.style.muted
            font.pixelSize: 13
        }

        Loader {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 8
            active: model.status === ImageMessagePreviewViewModel.Loaded && root.statusOverlay !== null
            sourceComponent: root.statusOverlay
        }
    }

    TapHandler {
        onTapped: {
            if (model.status === ImageMessagePreviewViewModel.Deferred)
                model.download()
            else if (model.status === ImageMessagePreviewViewModel.Loaded && root.tappable)
                root.tapped()
        }
    }
}
