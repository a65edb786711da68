import QtQuick
import QtQuick.Controls
import Talvo

// One action of the full-screen call view: a round filled button with its label below; faded
// while disabled.
Item {
    id: action

    property string icon
    property string label
    property color fill: AppTheme.colors.surfaceContainerHighest
    property color ink: AppTheme.colors.onSurface
    signal triggered()

    implicitWidth: 88
    implicitHeight: button.height + caption.implicitHeight + 8
    opacity: enabled ? 1 : 0.45

    RoundButton {
        id: button
        objectName: action.objectName + "Button"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 60
        height: 60
        flat: true
        enabled: action.enabled
        background: Rectangle {
            radius: width / 2
            color: action.fill
        }
        contentItem: MaterialIcon {
            text: action.icon
            color: action.ink
        }
        onClicked: action.triggered()
    }
    Text {
        id: caption
        anchors.top: button.bottom
        anchors.topMargin: 8
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: AppTheme.colors.bodyMedium
        text: action.label
    }
}
