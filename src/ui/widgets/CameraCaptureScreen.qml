import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo.Widgets

// The full-window camera page: the live picture and a shutter. A shot becomes an upright copy
// that goes to `resultHandler` once the page has closed; leaving otherwise hands on nothing.
Page {
    id: page
    objectName: "cameraCaptureScreen"

    // Called with the copy's path; the receiver deletes it.
    property var resultHandler: null
    readonly property CameraCaptureViewModel model: CameraCaptureViewModel {}
    // Why the camera cannot show (the multimedia module missing); empty where it can.
    readonly property string cameraProblem: ViewFileCheck.problem(Qt.resolvedUrl("CameraViewfinder.qml"))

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

    Loader {
        id: viewfinder
        anchors.fill: parent
        anchors.bottomMargin: 112
        active: page.cameraProblem === ""
        source: "CameraViewfinder.qml"
        // Bound and connected on the viewfinder itself, so that both go with it.
        onLoaded: {
            item.running = Qt.binding(() => page.visible)
            item.saved.connect(fileName => page.model.captured(fileName))
            item.failed.connect(() => page.model.failed())
        }
    }
    Label {
        objectName: "cameraUnavailable"
        anchors.centerIn: viewfinder
        width: Math.min(page.width - 48, 420)
        visible: page.cameraProblem !== ""
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: "white"
        text: qsTranslate("AvatarCropTexts", "The camera cannot open: a part of the program is missing on this computer.")
    }

    RoundButton {
        id: shutter
        objectName: "cameraShutter"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: 72
        height: 72
        enabled: viewfinder.item !== null && viewfinder.item.readyForCapture && !page.model.busy
                 && page.model.shotFolder.length > 0
        font.family: "Material Icons"
        font.pixelSize: 32
        text: "\ue3af"
        onClicked: viewfinder.item.captureToFile(page.model.shotFolder + "/shot-" + Date.now())
    }

    BusyIndicator {
        anchors.centerIn: shutter
        visible: page.model.busy
        running: visible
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
