import QtQuick
import Talvo.Widgets

// The backdrop of a conversation: a vertical gradient with a faint pattern of shapes, and the
// message list (the default content) drawn over it.
Item {
    id: root

    property bool isDark: false
    default property alias content: holder.data

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: root.isDark ? "#0E1621" : "#D1E8D5" }
            GradientStop { position: 0.5; color: root.isDark ? "#17212B" : "#C8E0CE" }
            GradientStop { position: 1.0; color: root.isDark ? "#0E1621" : "#B5D5BD" }
        }
    }

    PatternPainter {
        anchors.fill: parent
        isDark: root.isDark
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
