import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Talvo

// A picture of the conversation on its own: black, full size, zoomed with the wheel or a pinch and
// moved by dragging; back returns to the conversation.
Page {
    id: viewer

    required property string imagePath

    background: Rectangle { color: "black" }

    header: ToolBar {
        Material.background: "black"
        ToolButton {
            objectName: "imageViewerBack"
            contentItem: MaterialIcon { text: "\ue5c4"; color: "white" }
            onClicked: if (viewer.StackView.view) viewer.StackView.view.pop()
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        clip: true
        contentWidth: Math.max(width, picture.width * picture.scale)
        contentHeight: Math.max(height, picture.height * picture.scale)

        Image {
            id: picture
            objectName: "viewerImage"
            width: flick.width
            height: flick.height
            anchors.centerIn: parent
            fillMode: Image.PreserveAspectFit
            source: "file:" + viewer.imagePath
            asynchronous: true
            transformOrigin: Item.Center
        }
        PinchHandler {
            target: picture
            minimumScale: 1
            maximumScale: 6
        }
        WheelHandler {
            onWheel: (event) => picture.scale = Math.max(1, Math.min(6, picture.scale * (event.angleDelta.y > 0 ? 1.2 : 1 / 1.2)))
        }
    }
}
