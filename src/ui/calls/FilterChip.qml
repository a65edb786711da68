import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Talvo

// One filter chip of the calls history: filled while selected, outlined otherwise. It draws its own
// background: the toolkit's raised button draws nothing where layers are not available, which left
// the selected chip's light text on nothing.
Button {
    id: chip

    property bool selected: false

    flat: true
    font.capitalization: Font.MixedCase
    Material.foreground: selected ? AppTheme.colors.onSecondaryContainer : AppTheme.colors.bodyLarge
    background: Rectangle {
        implicitHeight: 32
        radius: 8
        color: chip.selected ? AppTheme.colors.secondaryContainer : "transparent"
        border.width: chip.selected ? 0 : 1
        border.color: AppTheme.colors.divider
    }
}
