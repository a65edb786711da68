import QtQuick

// The tilted note marker on the avatar of a contact the user keeps a private note about.
Item {
    id: root

    // The side of the badge.
    property real size: 12
    // The theme's surface colour, for the border that sets the badge off the avatar.
    property color surfaceColor: "white"

    readonly property real borderWidth: size > 12 ? 1.6 : 1.2

    width: size
    height: size
    rotation: -0.12 * 180 / Math.PI

    // A soft shadow: the same shape, one unit lower, faint black.
    CornerBox {
        x: 0; y: 1
        width: root.size; height: root.size
        color: Qt.rgba(0, 0, 0, 0.12)
        radius: 0.35 * root.size
        tightRadius: 0.15 * root.size
        tightTopLeft: true
        tightBottomRight: true
    }
    CornerBox {
        anchors.fill: parent
        color: "#F3D34A"
        radius: 0.35 * root.size
        tightRadius: 0.15 * root.size
        tightTopLeft: true
        tightBottomRight: true
        borderWidth: root.borderWidth
        borderColor: root.surfaceColor
    }
}
