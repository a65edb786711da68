import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo

// The one transient notice of a screen: show(text) replaces whatever it shows; offer(text, action)
// shows it with one action button, a little longer, and `actionTriggered` when it is pressed.
Rectangle {
    id: notice

    property string text
    property string actionText
    signal actionTriggered()

    function show(message) {
        text = message
        actionText = ""
        hideTimer.interval = 4000
        hideTimer.restart()
    }
    function offer(message, action) {
        text = message
        actionText = action
        hideTimer.interval = 8000
        hideTimer.restart()
    }

    visible: hideTimer.running
    radius: 8
    color: AppTheme.colors.notice
    implicitWidth: Math.min(row.implicitWidth + 32, 560)
    implicitHeight: row.implicitHeight + 24

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        anchors.rightMargin: notice.actionText === "" ? 12 : 4
        spacing: 8
        Label {
            id: label
            objectName: "floatingNoticeText"
            Layout.fillWidth: true
            Layout.maximumWidth: 560 - 32 - (action.visible ? action.implicitWidth + 8 : 0)
            text: notice.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            font.weight: Font.Medium
            color: AppTheme.colors.onNotice
        }
        Button {
            id: action
            objectName: "floatingNoticeAction"
            visible: notice.actionText !== ""
            flat: true
            text: notice.actionText
            topInset: 0
            bottomInset: 0
            Layout.preferredHeight: 32
            Material.foreground: AppTheme.colors.noticeAction
            onClicked: {
                hideTimer.stop()
                notice.actionTriggered()
            }
        }
    }
    Timer {
        id: hideTimer
        interval: 4000
    }
}
