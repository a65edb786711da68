import QtQuick
import Talvo
import Talvo.Widgets
import Talvo.Calls

// The two video streams of a one-to-one video call: one fills the stage, the other sits in a
// preview the user drags anywhere inside it and taps to exchange the two. The rounded corners are
// painted over in the colour around the stage rather than clipped through an offscreen layer,
// which would copy every frame once more.
Item {
    id: stage

    required property VideoStageViewModel model
    // What lies around the stage, for its corners.
    property color surroundColor: AppTheme.colors.screenBackground
    readonly property point previewOffset: model.shownOffset(model.offsetStored, model.storedOffset, width, height)
    // Why the streams cannot show (the multimedia module missing); empty where they can.
    readonly property string videoProblem: ViewFileCheck.problem(Qt.resolvedUrl("StageVideo.qml"))

    implicitHeight: width / model.aspectRatio
    clip: true

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: AppTheme.colors.secondaryContainer }
            GradientStop { position: 1; color: AppTheme.colors.surfaceContainerHighest }
        }
    }

    Loader {
        anchors.fill: parent
        visible: stage.model.mainRenderer !== null
        active: stage.videoProblem === ""
        source: "StageVideo.qml"
        // Bound on the stream itself, so that the bindings go with it.
        onLoaded: {
            item.objectName = "stageMainVideo"
            item.viewName = "stageMainView"
            item.smooth = false
            item.renderer = Qt.binding(() => stage.model.mainRenderer)
            item.mirrored = Qt.binding(() => stage.model.mainMirrored)
        }
    }

    Column {
        objectName: "stagePlaceholder"
        anchors.centerIn: parent
        width: parent.width - 32
        visible: stage.model.mainRenderer === null || stage.videoProblem !== ""
        spacing: 8
        MaterialIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 44
            color: AppTheme.colors.onSecondaryContainer
            text: "\ue04b"
        }
        Text {
            objectName: "stagePlaceholder"
            width: parent.width
            visible: text !== ""
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.colors.onSecondaryContainer
            text: stage.videoProblem === "" ? stage.model.placeholderText : AppLocalizations.viewUnavailable
        }
    }

    Item {
        id: preview
        objectName: "stagePreview"
        visible: stage.model.previewShown
        x: stage.previewOffset.x
        y: stage.previewOffset.y
        width: stage.model.previewSize.width
        height: stage.model.previewSize.height

        Rectangle {
            anchors.fill: parent
            anchors.margins: -2
            radius: stage.model.previewRadius + 2
            color: Qt.rgba(0, 0, 0, 0.18)
        }
        // The preview is small: its rounded outline costs little through a layer.
        Item {
            id: card
            anchors.fill: parent
            layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
            layer.effect: ShaderEffect {
                property size size: Qt.size(card.width, card.height)
                property real radius: stage.model.previewRadius
                fragmentShader: "qrc:/Talvo/Calls/shaders/roundedmask.frag.qsb"
            }
            Rectangle {
                anchors.fill: parent
                color: "black"
            }
            Loader {
                anchors.fill: parent
                active: stage.videoProblem === ""
                source: "StageVideo.qml"
                onLoaded: {
                    item.objectName = "stagePreviewVideo"
                    item.viewName = "stagePreviewView"
                    item.renderer = Qt.binding(() => stage.model.previewShown ? stage.model.previewRenderer : null)
                    item.mirrored = Qt.binding(() => stage.model.previewMirrored)
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: stage.model.previewRadius
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.18)
        }
        Rectangle {
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8
            width: 28
            height: 28
            radius: 10
            color: Qt.rgba(0, 0, 0, 0.45)
            MaterialIcon {
                anchors.centerIn: parent
                size: 18
                color: "white"
                text: "\ue8d4"
            }
        }
        MouseArea {
            objectName: "stagePreviewArea"
            anchors.fill: parent
            property point last
            property bool moved: false
            onPressed: mouse => {
                last = mapToItem(stage, mouse.x, mouse.y)
                moved = false
            }
            onPositionChanged: mouse => {
                const now = mapToItem(stage, mouse.x, mouse.y)
                if (!moved && Math.abs(now.x - last.x) + Math.abs(now.y - last.y) < 4)
                    return
                moved = true
                stage.model.drag(now.x - last.x, now.y - last.y, stage.width, stage.height)
                last = now
            }
            onClicked: {
                if (!moved)
                    stage.model.toggle()
            }
        }
    }

    RoundedCorners {
        anchors.fill: parent
        radius: stage.model.cornerRadius
        color: stage.surroundColor
    }
}
