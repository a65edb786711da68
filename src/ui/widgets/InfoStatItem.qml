import QtQml

// One counter tile of an InfoStatsGrid. The value comes formatted; a tile without a tap action
// neither reacts to taps nor shows press feedback.
QtObject {
    property string icon
    property string label
    property string value
    property var tapAction: null
}
