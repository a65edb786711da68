import QtQuick

// Paints the four corners outside a rounded outline in one colour, so that what lies below looks
// clipped to that outline.
Item {
    id: corners

    property real radius: 0
    property color color: "black"

    Rectangle {
        anchors.fill: parent
        anchors.margins: -corners.radius
        radius: 2 * corners.radius
        color: "transparent"
        border.width: corners.radius
        border.color: corners.color
    }
}
