import QtQuick
import QtMultimedia
import Talvo.Widgets

// One video stream of the stage, cropped to fill and mirrored when asked. A file of its own, which
// the stage builds only where the multimedia module loads.
VideoOutput {
    id: output

    property QtObject renderer: null
    property bool mirrored: false
    property string viewName

    fillMode: VideoOutput.PreserveAspectCrop
    transform: Scale {
        origin.x: output.width / 2
        xScale: output.mirrored ? -1 : 1
    }
    VideoRendererView {
        objectName: output.viewName
        renderer: output.renderer
        videoSink: output.videoSink
    }
}
