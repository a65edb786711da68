import QtQuick

// The colours the message views use, light or dark. The defaults are the program's themes; the
// shell's theme takes their place when it is wired in.
QtObject {
    property bool isDark: false

    property color primary: isDark ? "#4DD0E1" : "#00ACC1"
    property color primaryContainer: isDark ? "#00555E" : "#B2EBF2"
    property color secondaryContainer: isDark ? "#37474F" : "#CFD8DC"
    property color error: isDark ? "#EF9A9A" : "#D32F2F"
    property color text: isDark ? "#E0E0E0" : "#222222"
    property color muted: "#8A8A8A"
    property color background: isDark ? "#121212" : "#FFFFFF"
    property color surface: isDark ? "#1E1E1E" : "#FFFFFF"
    property color surfaceHighest: isDark ? "#363636" : "#E6E6E6"
    property color neutral: isDark ? "#2A2A2A" : "#EEEEEE"
    property color shade: isDark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.05)
    property color border: isDark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.10)
    property color menuSurface: isDark ? "#2C2C2C" : "#FFFFFF"

    // The chat colours.
    property color outgoingBubble: isDark ? "#1A5C64" : "#E0F7FA"
    property color incomingBubble: isDark ? "#303030" : "#FFFFFF"
    property color replyAccent: isDark ? "#4DD0E1" : "#00ACC1"
    readonly property color readTick: "#4FAE4E"
}
