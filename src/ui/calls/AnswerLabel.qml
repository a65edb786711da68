import QtQuick
import QtQuick.Controls
import Talvo

// The symbol (or a small spinner while busy) and the label of an answer or decline button.
Item {
    id: content

    property string glyph
    property string label
    property bool busy: false
    property color ink

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8

        Item {
            width: 22
            height: 22
            anchors.verticalCenter: parent.verticalCenter
            MaterialIcon {
                anchors.centerIn: parent
                visible: !content.busy
                size: 22
                color: content.ink
                text: content.glyph
            }
            BusyIndicator {
                anchors.fill: parent
                visible: content.busy
                running: visible
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            font.pixelSize: 16
            color: content.ink
            text: content.label
        }
    }
}
