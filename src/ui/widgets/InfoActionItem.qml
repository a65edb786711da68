import QtQml

// One round button of an InfoActionStrip: a Material Icons glyph, a label and what a tap runs.
QtObject {
    property string icon
    property string label
    property var tapAction: null
}
