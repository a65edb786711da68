import QtQuick
import QtQuick.Controls
import Talvo.Message

// The time, the edited mark and an outgoing message's delivery mark; muted inline, white on a dark
// pill over media.
Item {
    id: root

    property string statusText
    property int mark: DeliveryMark.None
    property bool overMedia: false
    required property MessageStyle style

    implicitWidth: row.implicitWidth + (overMedia ? 12 : 0)
    implicitHeight: row.implicitHeight + (overMedia ? 4 : 0)

    Rectangle {
        visible: root.overMedia
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.45)
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.statusText
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: root.overMedia ? "white" : root.style.muted
        }
        Loader {
            active: root.mark === DeliveryMark.Pending
            visible: active
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: BusyIndicator {
                running: visible
                width: 14
                height: 14
                padding: 0
            }
        }
        Text {
            visible: root.mark === DeliveryMark.Failed || root.mark === DeliveryMark.Sent
                     || root.mark === DeliveryMark.Read
            anchors.verticalCenter: parent.verticalCenter
            font.family: "Material Icons"
            font.pixelSize: 14
            // error outline, done, done all
            text: root.mark === DeliveryMark.Failed ? "\ue001" : root.mark === DeliveryMark.Read ? "\ue877" : "\ue876"
            color: root.overMedia ? "white"
                 : root.mark === DeliveryMark.Failed ? root.style.error
                 : root.mark === DeliveryMark.Read ? root.style.readTick : root.style.muted
        }
    }
}
