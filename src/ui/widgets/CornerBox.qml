import QtQuick

// A filled box whose corners take one of two radii: `radius` everywhere except the corners flagged
// `tight…`, which take `tightRadius`. Built from plain rectangles (a rounded one, with small patches
// over the tight corners) so that it stays antialiased and costs no texture. A border is drawn as
// the same shape in the border colour behind an inset fill.
Item {
    id: root

    property color color: "white"
    property real radius: 12
    property real tightRadius: 4
    property bool tightTopLeft: false
    property bool tightTopRight: false
    property bool tightBottomLeft: false
    property bool tightBottomRight: false
    property real borderWidth: 0
    property color borderColor: "transparent"

    component Layer: Rectangle {
        id: layer
        property real tight: 0
        property bool topLeft: false
        property bool topRight: false
        property bool bottomLeft: false
        property bool bottomRight: false
        // A patch reaches past the large radius by its own radius, so that its outer rounding lies
        // where the main rectangle's edge is already straight.
        readonly property real patch: Math.min(radius + tight, width / 2, height / 2)

        Rectangle {
            visible: layer.topLeft
            x: 0; y: 0; width: layer.patch; height: layer.patch
            radius: layer.tight; color: layer.color
        }
        Rectangle {
            visible: layer.topRight
            x: layer.width - width; y: 0; width: layer.patch; height: layer.patch
            radius: layer.tight; color: layer.color
        }
        Rectangle {
            visible: layer.bottomLeft
            x: 0; y: layer.height - height; width: layer.patch; height: layer.patch
            radius: layer.tight; color: layer.color
        }
        Rectangle {
            visible: layer.bottomRight
            x: layer.width - width; y: layer.height - height; width: layer.patch; height: layer.patch
            radius: layer.tight; color: layer.color
        }
    }

    Layer {
        visible: root.borderWidth > 0
        anchors.fill: parent
        color: root.borderColor
        radius: root.radius
        tight: root.tightRadius
        topLeft: root.tightTopLeft
        topRight: root.tightTopRight
        bottomLeft: root.tightBottomLeft
        bottomRight: root.tightBottomRight
    }
    Layer {
        anchors.fill: parent
        anchors.margins: root.borderWidth
        color: root.color
        radius: Math.max(0, root.radius - root.borderWidth)
        tight: Math.max(0, root.tightRadius - root.borderWidth)
        topLeft: root.tightTopLeft
        topRight: root.tightTopRight
        bottomLeft: root.tightBottomLeft
        bottomRight: root.tightBottomRight
    }
}
