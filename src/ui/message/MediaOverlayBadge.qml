import QtQuick

// A short white label on a dark translucent pill, drawn over media.
Rectangle {
    property string label

    implicitWidth: caption.implicitWidth + 12
    implicitHeight: caption.implicitHeight + 4
    radius: height / 2
    color: Qt.rgba(0, 0, 0, 0.5)

    Text {
        id: caption
        anchors.centerIn: parent
        text: parent.label
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 11
    }
}
