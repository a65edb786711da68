import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtMultimedia
import Talvo.Widgets

// The full-window camera page: the live picture and a shutter. A shot becomes an upright copy
// that goes to `resultHandler` once the page has closed; leaving otherwise hands on nothing.
Page {
    id: page
    objectName: "cameraCaptureScreen"

    // Called with the copy's path; the receiver deletes it.
    property var resultHandler: null
    readonly property CameraCaptureViewModel model: CameraCaptureViewModel {}

    function close() { if (page.StackView.view) page.StackView.view.pop() }

    background: Rectangle { color: "black" }

    Connections {
        target: page.model
        function onNotice(text) { notice.text = text; noticeTimer.restart() }
        function onPicked(copy) {
            const handler = page.resultHandler
            page.close()
            if (handler)
                handler(copy)
        }
    }

    CaptureSession {
        camera: Camera {
            id: camera
            active: page.visible
        }
        imageCapture: ImageCapture {
            id: capture
            onImageSaved: (requestId, fileName) => page.model.captured(fileName)
            onErrorOccurred: (requestId, error, message) => page.model.failed()
        }
        videoOutput: viewfinder
    }

    header: ToolBar {
        background: Rectangle { color: "black" }
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "cameraClose"
                font.family: "Material Icons"
                text: "\ue5cd"
                palette.buttonText: "white"
                onClicked: page.close()
            }
            Item { Layout.fillWidth: true }
        }
    }

    VideoOutput {
        id: viewfinder
        anchors.fill: parent
        anchors.bottomMargin: 112
        fillMode: VideoOutput.PreserveAspectFit
    }

    RoundButton {
        id: shutter
        objectName: "cameraShutter"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: 72
        height: 72
        enabled: capture.readyForCapture && !page.model.busy && page.model.shotFolder.length > 0
        font.family: "Material Icons"
        font.pixelSize: 32
        text: "\ue3af"
        onClicked: capture.captureToFile(page.model.shotFolder + "/shot-" + Date.now())
    }

    BusyIndicator {
        anchors.centerIn: shutter
        running: page.model.busy
        visible: running
    }

    Label {
        id: notice
        objectName: "cameraNotice"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: shutter.top
        anchors.bottomMargin: 16
        visible: noticeTimer.running
        color: "white"
        Timer { id: noticeTimer; interval: 3000 }
    }
}
