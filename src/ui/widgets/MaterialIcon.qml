import QtQuick

// One glyph of the Material Icons font, named by its code point ("\ue2c1").
Text {
    property int size: 24

    font.family: "Material Icons"
    font.pixelSize: size
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
