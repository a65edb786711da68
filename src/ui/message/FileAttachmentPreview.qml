import QtQuick
import Talvo.Message

// The card of a file attachment: icon, name, type and size, and whether it is on this device.
Item {
    id: root

    property MessageMediaSource source: null
    property string attachmentRef
    property string fileName
    property bool tappable: false
    property real viewWidth: 400
    required property MessageStyle style
    required property MessageTexts texts

    signal tapped()

    readonly property alias viewModel: model
    readonly property string statusText: model.isDownloaded ? texts.tapToOpen : texts.tapToDownload

    implicitWidth: Math.max(168, Math.min(Math.min(0.72 * viewWidth, 300),
                                          Math.max(nameMetrics.advanceWidth, detailsMetrics.advanceWidth,
                                                   statusMetrics.advanceWidth) + 88))
    implicitHeight: Math.max(48, column.implicitHeight)

    FileAttachmentPreviewViewModel {
        id: model
        source: root.source
        attachmentRef: root.attachmentRef
        fileName: root.fileName
    }

    TextMetrics { id: nameMetrics; text: model.displayName; font.pixelSize: 16; font.weight: Font.DemiBold }
    TextMetrics { id: detailsMetrics; text: model.details; font.pixelSize: 12 }
    TextMetrics { id: statusMetrics; text: root.statusText; font.pixelSize: 12 }

    Rectangle {
        id: iconBox
        width: 44
        height: 44
        radius: 10
        color: root.style.shade
        Text {
            anchors.centerIn: parent
            font.family: "Material Icons"
            font.pixelSize: 26
            color: root.style.primary
            text: "\ue24d" // insert drive file
        }
    }

    Column {
        id: column
        anchors.left: iconBox.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        spacing: 2

        Text {
            width: parent.width
            text: model.displayName
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: root.style.text
        }
        Text {
            width: parent.width
            visible: model.details !== ""
            text: model.details
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 12
            color: root.style.muted
        }
        Text {
            text: root.statusText
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: root.style.muted
        }
    }

    TapHandler {
        enabled: root.tappable
        onTapped: root.tapped()
    }
}
