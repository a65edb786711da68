import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A modal dialog of the list screens, centred over them, on a flat background (the toolkit's
// raised one draws nothing where layers are not available).
Dialog {
    id: dialog

    modal: true
    anchors.centerIn: parent
    background: Rectangle {
        radius: 4
        color: dialog.Material.dialogColor
    }
}
