import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo.Widgets

// The full-window page that frames a picked picture as a square avatar. "Done" hands the written
// file to `resultHandler` and closes the page; leaving otherwise hands on nothing.
Page {
    id: page
    objectName: "avatarCropScreen"

    required property string source
    property bool ownsSource: false
    // Called with the cropped file's path; the caller uploads and deletes it.
    property var resultHandler: null
    readonly property AvatarCropViewModel model: AvatarCropViewModel {
        ownsSource: page.ownsSource
        source: page.source
    }

    function close() { if (page.StackView.view) page.StackView.view.pop() }

    background: Rectangle { color: "black" }

    Connections {
        target: page.model
        function onNotice(text) { notice.text = text; noticeTimer.restart() }
        function onCropped(path) {
            if (page.resultHandler)
                page.resultHandler(path)
            page.close()
        }
    }

    header: ToolBar {
        background: Rectangle { color: "black" }
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "avatarCropClose"
                font.family: "Material Icons"
                text: "\ue5cd"
                palette.buttonText: "white"
                onClicked: page.close()
            }
            Label {
                Layout.fillWidth: true
                text: qsTranslate("AvatarCropTexts", "Adjust Photo")
                color: "white"
                font.pixelSize: 20
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "avatarCropDone"
                text: qsTranslate("AvatarCropTexts", "Done")
                enabled: page.model.canFinish
                palette.buttonText: "white"
                onClicked: page.model.finish()
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: page.model.status === AvatarCropViewModel.Loading
        running: visible
    }
    Label {
        objectName: "avatarCropError"
        anchors.centerIn: parent
        visible: page.model.status === AvatarCropViewModel.Failed
        text: qsTranslate("AvatarCropTexts", "Unable to open this image.")
        color: "white"
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        visible: page.model.status === AvatarCropViewModel.Ready
        spacing: 16

        Item { Layout.fillHeight: true }
        Item {
            id: area
            objectName: "avatarCropArea"
            readonly property real side: Math.min(parent.width, parent.height - hint.implicitHeight - 32)
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: side
            Layout.preferredHeight: side
            clip: true
            onSideChanged: page.model.setViewportSide(side)
            Component.onCompleted: page.model.setViewportSide(side)
            Connections {
                target: page.model
                function onChanged() { page.model.setViewportSide(area.side) }
            }

            AvatarCropPicture {
                anchors.fill: parent
                model: page.model
            }
            AvatarCropOverlay {
                anchors.fill: parent
            }
            Rectangle {
                anchors.fill: parent
                visible: page.model.busy
                color: "#66000000"
                BusyIndicator { anchors.centerIn: parent; running: parent.visible }
            }
            DragHandler {
                target: null
                enabled: !pinch.active
                onActiveChanged: if (active) page.model.beginGesture(centroid.position.x, centroid.position.y)
                onTranslationChanged: if (active) page.model.updateGesture(1, centroid.position.x, centroid.position.y)
            }
            PinchHandler {
                id: pinch
                target: null
                onActiveChanged: if (active) page.model.beginGesture(centroid.position.x, centroid.position.y)
                onActiveScaleChanged: if (active) page.model.updateGesture(activeScale, centroid.position.x, centroid.position.y)
            }
            WheelHandler {
                target: null
                onWheel: (event) => page.model.wheel(event.angleDelta.y / 120, point.position.x, point.position.y)
            }
        }
        Label {
            id: hint
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTranslate("AvatarCropTexts", "Move and scale the photo to fit the avatar.")
            color: "white"
        }
        Item { Layout.fillHeight: true }
    }

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        visible: noticeTimer.running
        radius: 8
        color: "#323232"
        implicitWidth: notice.implicitWidth + 32
        implicitHeight: notice.implicitHeight + 24
        Label {
            id: notice
            objectName: "avatarCropNotice"
            anchors.centerIn: parent
            color: "white"
        }
        Timer { id: noticeTimer; interval: 4000 }
    }
}
