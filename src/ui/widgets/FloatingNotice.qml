import QtQuick
import QtQuick.Controls
import Talvo

// The one transient notice of a screen: show(text) replaces whatever it shows.
Rectangle {
    id: notice

    property string text

    function show(message) {
        text = message
        hideTimer.restart()
    }

    visible: hideTimer.running
    radius: 8
    color: AppTheme.colors.notice
    implicitWidth: Math.min(label.implicitWidth + 32, 560)
    implicitHeight: label.implicitHeight + 24

    Label {
        id: label
        objectName: "floatingNoticeText"
        anchors.fill: parent
        anchors.margins: 12
        text: notice.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 14
        font.weight: Font.Medium
        color: AppTheme.colors.onNotice
    }
    Timer {
        id: hideTimer
        interval: 4000
    }
}
