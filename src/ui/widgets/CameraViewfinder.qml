import QtQuick
import QtMultimedia

// The camera page's live picture and its shots. A file of its own, which the page builds only
// where the multimedia module loads.
VideoOutput {
    id: viewfinder

    property bool running: false
    readonly property bool readyForCapture: capture.readyForCapture
    signal saved(string fileName)
    signal failed()

    function captureToFile(path) { capture.captureToFile(path) }

    fillMode: VideoOutput.PreserveAspectFit

    CaptureSession {
        camera: Camera {
            active: viewfinder.running
        }
        imageCapture: ImageCapture {
            id: capture
            onImageSaved: (requestId, fileName) => viewfinder.saved(fileName)
            onErrorOccurred: (requestId, error, message) => viewfinder.failed()
        }
        videoOutput: viewfinder
    }
}
