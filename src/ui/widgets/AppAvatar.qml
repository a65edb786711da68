import QtQuick
import Talvo.Widgets

// The round avatar of a person, group, channel, the user's saved messages or a bot: the picture when
// there is a readable one, else an icon or the initial on the name's colour; optionally an online dot
// and the private note badge, both reaching a little past the circle.
Item {
    id: root

    property string name
    property int kind: AppAvatarKind.Person
    property real radius: 20
    // A local image file; empty or unreadable shows the icon or initial instead.
    property string imagePath
    property bool isOnline: false
    property bool hasPrivateNote: false
    // The screen's background colour, which rings the online dot.
    property color backgroundColor: "white"
    // The theme's surface colour, which borders the note badge.
    property color surfaceColor: "white"

    implicitWidth: 2 * radius
    implicitHeight: 2 * radius
    width: implicitWidth
    height: implicitHeight

    AvatarFace {
        id: face
        name: root.name
        kind: root.kind
    }

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: face.color
    }

    Text {
        anchors.centerIn: parent
        visible: picture.status !== CircleImage.Ready && face.iconGlyph === ""
        text: face.initial
        textFormat: Text.PlainText
        color: "white"
        font.weight: Font.Bold
        font.pixelSize: Math.max(1, 0.78 * root.radius)
    }

    Text {
        anchors.centerIn: parent
        visible: picture.status !== CircleImage.Ready && face.iconGlyph !== ""
        text: face.iconGlyph
        textFormat: Text.PlainText
        color: "white"
        font.family: "Material Icons"
        font.pixelSize: Math.max(1, 0.95 * root.radius)
    }

    CircleImage {
        id: picture
        anchors.fill: parent
        path: root.imagePath
    }

    Rectangle {
        readonly property real diameter: 0.56 * root.radius
        visible: root.isOnline
        width: diameter
        height: diameter
        radius: diameter / 2
        x: root.width + 1 - width
        y: root.height + 1 - height
        color: "#4CAF50"
        border.width: 2
        border.color: root.backgroundColor
    }

    PrivateNoteBadge {
        visible: root.hasPrivateNote
        size: root.radius > 18 ? 14 : 12
        surfaceColor: root.surfaceColor
        x: root.width + 1 - width
        y: -1
    }
}
