import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo
import Talvo.Widgets

// The stored transcript under a video or voice note: ready text, "transcribing" or the error,
// inset on the bubble's side.
Item {
    id: root

    // {state: "ready" | "running" | "error", text}
    required property var transcript
    required property bool outgoing

    implicitHeight: box.height + 4

    Rectangle {
        id: box
        y: 4
        x: root.outgoing ? 56 : 12
        width: root.width - 68
        height: line.implicitHeight + 16
        radius: 12
        color: AppTheme.colors.surface
        border.color: AppTheme.colors.divider

        RowLayout {
            id: line
            anchors.fill: parent
            anchors.margins: 8
            spacing: 8
            MaterialIcon {
                Layout.alignment: Qt.AlignTop
                size: 18
                text: root.transcript.state === "ready" ? "\ue048" : root.transcript.state === "running" ? "\ue88b" : "\ue000"
                color: root.transcript.state === "error" ? AppTheme.colors.error : AppTheme.colors.primary
            }
            Label {
                Layout.fillWidth: true
                text: root.transcript.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppTheme.colors.bodyLarge
            }
        }
    }
}
