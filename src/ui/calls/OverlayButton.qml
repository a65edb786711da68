import QtQuick
import QtQuick.Controls
import Talvo

// A round icon button of the call banner, its label as the tooltip.
RoundButton {
    id: button

    property string glyph
    property string label
    property color fill
    property color ink

    implicitWidth: 44
    implicitHeight: 44
    flat: true
    ToolTip.visible: hovered
    ToolTip.text: label
    Accessible.name: label
    background: Rectangle {
        radius: width / 2
        color: button.fill
    }
    contentItem: MaterialIcon {
        text: button.glyph
        color: button.ink
    }
}
