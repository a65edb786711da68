import QtQuick
import Talvo.Widgets
import Talvo.Message

// Who first wrote a forwarded message and where it came from.
Column {
    id: root

    property messageForwardHeaderData header
    property color authorColor: "black"
    property real maxWidth: 240
    required property MessageStyle style

    signal authorTapped()
    signal sourceTapped()

    spacing: 2

    Text {
        visible: root.header.authorLabel !== ""
        width: Math.min(implicitWidth, root.maxWidth)
        text: root.header.authorLabel
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.bold: true
        font.pixelSize: 14
        color: root.authorColor
        TapHandler {
            enabled: root.header.authorTappable
            onTapped: root.authorTapped()
        }
    }

    Text {
        visible: root.header.sourceName !== "" && root.header.prefix !== ""
        width: Math.min(implicitWidth, root.maxWidth)
        text: root.header.prefix
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: root.style.muted
    }

    Row {
        visible: root.header.sourceName !== ""
        spacing: 6

        AppAvatar {
            visible: root.header.sourceAvatarKind >= 0
            anchors.verticalCenter: parent.verticalCenter
            radius: 9
            kind: Math.max(0, root.header.sourceAvatarKind)
            name: root.header.sourceName
            imagePath: root.header.sourceAvatarPath
        }
        Text {
            width: Math.min(implicitWidth, root.maxWidth - 24)
            text: root.header.sourceName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.bold: true
            font.pixelSize: 14
            color: root.style.replyAccent
            TapHandler {
                enabled: root.header.sourceTappable
                onTapped: root.sourceTapped()
            }
        }
    }
}
