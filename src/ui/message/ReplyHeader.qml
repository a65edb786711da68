import QtQuick
import Talvo.Message

// The quoted message above a reply: an accent bar, the author and a two-line excerpt.
Rectangle {
    id: root

    property messageReplyPreviewData preview
    property real maxWidth: 240
    property bool tappable: false
    required property MessageStyle style

    signal tapped()

    readonly property color accent: preview.isOwn ? style.primary : style.replyAccent

    implicitWidth: Math.min(maxWidth, Math.max(author.implicitWidth, excerpt.implicitWidth) + 20)
    implicitHeight: texts.implicitHeight + 8
    radius: 6
    color: style.shade

    Rectangle {
        x: 4
        y: 4
        width: 3
        height: parent.height - 8
        radius: 1.5
        color: root.accent
    }

    Column {
        id: texts
        x: 12
        y: 4
        width: parent.width - 16

        Text {
            id: author
            width: parent.width
            text: root.preview.authorLabel
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.bold: true
            font.pixelSize: 13
            color: root.accent
        }
        Text {
            id: excerpt
            width: parent.width
            text: root.preview.excerpt
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2
            font.pixelSize: 13
            color: root.style.text
        }
    }

    TapHandler {
        enabled: root.tappable
        onTapped: root.tapped()
    }
}
