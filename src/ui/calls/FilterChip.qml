import QtQuick
import QtQuick.Controls

// One filter chip of the calls history: raised while selected.
Button {
    property bool selected: false

    flat: !selected
    highlighted: selected
    font.capitalization: Font.MixedCase
}
