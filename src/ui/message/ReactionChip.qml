import QtQuick

// One reaction under a bubble: the emoji and its count, tinted when the user is among the reactors.
Rectangle {
    id: root

    property string label
    property bool isSelected: false
    property bool interactive: false
    required property MessageStyle style

    signal tapped()

    implicitWidth: caption.implicitWidth + 16
    implicitHeight: 26
    radius: height / 2
    color: isSelected ? Qt.rgba(style.primary.r, style.primary.g, style.primary.b, 0.22) : style.shade
    border.width: isSelected ? 1 : 0
    border.color: style.primary

    Text {
        id: caption
        anchors.centerIn: parent
        text: root.label
        textFormat: Text.PlainText
        color: root.style.text
        font.pixelSize: 13
    }

    TapHandler {
        enabled: root.interactive
        onTapped: root.tapped()
    }
}
