import QtQuick
import QtQuick.Controls
import Talvo.Widgets
import Talvo.Message

// The preview card of a link under a message's text: a thumbnail (the stored picture or a drawn
// background with the service's name and icon) above the title and description, or a compact row
// for a direct audio link. A tap opens web links only.
Rectangle {
    id: root

    property string url
    property string storedTitle
    property string storedDescription
    property string storedSiteName
    property string storedImageRef
    property bool allowRemoteLinkPreview: false
    property bool allowServiceLinkPreview: false
    property MessageMediaSource source: null
    property WebLinkOpener opener: null
    required property MessageStyle style

    readonly property alias viewModel: model
    readonly property bool hasThumbnail: model.thumbnail !== LinkPreviewCardViewModel.NoThumbnail

    implicitWidth: 260
    implicitHeight: content.implicitHeight + 12
    radius: 12
    color: style.shade
    border.width: 1
    border.color: style.border

    LinkPreviewCardViewModel {
        id: model
        url: root.url
        storedTitle: root.storedTitle
        storedDescription: root.storedDescription
        storedSiteName: root.storedSiteName
        storedImageRef: root.storedImageRef
        allowRemoteLinkPreview: root.allowRemoteLinkPreview
        allowServiceLinkPreview: root.allowServiceLinkPreview
        source: root.source
        opener: root.opener
    }

    Column {
        id: content
        x: 6
        y: 6
        width: parent.width - 12
        spacing: 8

        Item {
            id: thumbnail
            visible: root.hasThumbnail && !model.isCompact
            width: parent.width
            height: visible ? width / model.aspectRatio : 0
            clip: true

            CornerBox {
                anchors.fill: parent
                radius: 8
                tightRadius: 0
                tightBottomLeft: true
                tightBottomRight: true
                color: root.style.primaryContainer
            }
            Rectangle {
                anchors.fill: parent
                visible: model.thumbnail === LinkPreviewCardViewModel.Generated
                         || (model.thumbnail === LinkPreviewCardViewModel.NetworkPicture
                             && networkPicture.status === Image.Error)
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: root.style.primaryContainer }
                    GradientStop { position: 1; color: root.style.secondaryContainer }
                }
            }
            Rectangle {
                anchors.fill: parent
                visible: model.thumbnail === LinkPreviewCardViewModel.NetworkPicture
                         && networkPicture.status === Image.Loading
                color: root.style.neutral
                BusyIndicator {
                    anchors.centerIn: parent
                    running: parent.visible
                }
            }
            Image {
                id: networkPicture
                anchors.fill: parent
                visible: model.thumbnail === LinkPreviewCardViewModel.NetworkPicture
                source: visible ? model.networkPictureSource : ""
                asynchronous: true
                cache: false // the provider keeps the pictures
                fillMode: Image.PreserveAspectCrop
            }
            Image {
                anchors.fill: parent
                visible: model.thumbnail === LinkPreviewCardViewModel.StoredPicture
                source: model.storedImageUrl
                asynchronous: true
                autoTransform: true
                fillMode: Image.PreserveAspectCrop
                sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
            }
            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    GradientStop { position: 0.5; color: "transparent" }
                    GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.3) }
                }
            }
            Rectangle {
                visible: model.label !== ""
                x: 8
                y: 8
                width: pill.implicitWidth + 12
                height: pill.implicitHeight + 4
                radius: height / 2
                color: Qt.rgba(0, 0, 0, 0.55)
                Text {
                    id: pill
                    anchors.centerIn: parent
                    text: model.label
                    textFormat: Text.PlainText
                    color: "white"
                    font.bold: true
                    font.pixelSize: 12
                }
            }
            Rectangle {
                visible: model.overlayGlyph !== ""
                anchors.centerIn: parent
                width: 44
                height: 44
                radius: 22
                color: Qt.rgba(0, 0, 0, 0.5)
                Text {
                    anchors.centerIn: parent
                    text: model.overlayGlyph
                    font.family: "Material Icons"
                    font.pixelSize: 30
                    color: "white"
                }
            }
        }

        Row {
            width: parent.width
            spacing: 8

            Rectangle {
                id: badge
                visible: !root.hasThumbnail || model.isCompact
                width: visible ? 36 : 0
                height: 36
                radius: model.isCompact ? 18 : 8
                color: root.style.surface
                Text {
                    anchors.centerIn: parent
                    text: model.iconGlyph
                    font.family: "Material Icons"
                    font.pixelSize: 22
                    color: root.style.primary
                }
            }

            Column {
                width: parent.width - (badge.visible ? badge.width + parent.spacing : 0)
                spacing: 2

                Text {
                    width: parent.width
                    visible: (!root.hasThumbnail || model.isCompact) && model.label !== ""
                    text: model.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.bold: true
                    font.pixelSize: 13
                    color: root.style.primary
                }
                Text {
                    width: parent.width
                    text: model.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: model.description !== "" || model.isCompact ? 2 : 3
                    font.bold: true
                    font.pixelSize: 14
                    color: root.style.text
                }
                Text {
                    width: parent.width
                    visible: text !== ""
                    text: model.description !== "" ? model.description : (model.isCompact ? root.url : "")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: model.isCompact ? 2 : 3
                    font.pixelSize: 13
                    color: root.style.muted
                }
            }
        }
    }

    TapHandler {
        enabled: model.isOpenable
        onTapped: model.open()
    }
}
