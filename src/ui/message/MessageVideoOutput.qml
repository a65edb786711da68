import QtQuick
import QtMultimedia

// A video message's picture. A file of its own, which the preview builds only where the multimedia
// module loads.
VideoOutput {
    fillMode: VideoOutput.PreserveAspectCrop
}
