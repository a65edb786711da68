import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A modal dialog of the list screens, centred over them, on a flat background (the toolkit's
// raised one draws nothing where layers are not available). Its width is its own, 420 at most:
// sized by its content (whose width is not its implicit width) and its button row (whose buttons
// stretch to the dialog's width), a field ran past its edges or the width looped.
Dialog {
    id: dialog

    modal: true
    anchors.centerIn: parent
    implicitWidth: Math.min(parent ? parent.width - 32 : 420, 420)
    background: Rectangle {
        radius: 4
        color: dialog.Material.dialogColor
    }
}
