import QtQuick
import QtQuick.Controls
import Talvo

// The layer behind a modal dialog darkens the page in both themes. The toolkit's Material style
// lightens it in the dark theme (a pale grey sheet over dark pages); every dim layer the window's
// overlay makes for a popup takes this colour instead.
Item {
    id: scrim

    // The window's overlay, whose dim layers are recoloured.
    readonly property Item overlay: Overlay.overlay
    readonly property color colour: Qt.rgba(0, 0, 0, AppTheme.dark ? 0.6 : 0.32)

    visible: false

    function recolour() {
        if (!overlay)
            return
        const children = overlay.children
        for (let i = 0; i < children.length; ++i) {
            const layer = children[i]
            // A dim layer is a bare rectangle: no name, and the gradient only rectangles have.
            if (layer.objectName === "" && "gradient" in layer && "border" in layer)
                layer.color = scrim.colour
        }
    }
    onColourChanged: recolour()
    Connections {
        target: scrim.overlay
        // Once the new layer has its own colour from the style, which this one then replaces.
        function onChildrenChanged() { Qt.callLater(scrim.recolour) }
    }
}
