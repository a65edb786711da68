import QtQuick
import QtQuick.Controls
import Talvo.Widgets
import Talvo.Message

// The parts of a message bubble that QML draws: the sender's picture, the forward source's avatar,
// the video preview, a slow picture's progress indicator, the link card, a loading voice note's busy indicator and the pending
// mark. The bubble makes them only for a row that has one; every part places itself at the slot the
// bubble reports, so a part the row lacks costs only an idle Loader.
Item {
    id: parts

    required property MessageBubble face

    Binding {
        target: parts.face
        property: "middleSize"
        when: middle.active
        value: middle.item ? Qt.size(middle.item.implicitWidth, middle.item.implicitHeight) : Qt.size(0, 0)
    }
    Binding {
        target: parts.face
        property: "linkHeight"
        value: linkLoader.item ? linkLoader.item.height : 0
    }

    // The sender's picture or note badge; a plain initial is drawn by the bubble.
    Loader {
        active: parts.face.avatarInQml
        sourceComponent: AppAvatar {
            x: parts.face.avatarRect.x
            y: parts.face.avatarRect.y
            radius: 18
            name: parts.face.bubble.avatarName
            imagePath: parts.face.bubble.senderAvatarPath
            hasPrivateNote: parts.face.bubble.senderHasPrivateNote
            surfaceColor: parts.face.style.surface
            backgroundColor: parts.face.style.background
        }
    }

    // The small avatar of a forwarded message's source.
    Loader {
        active: parts.face.forwardAvatarRect.width > 0
        sourceComponent: AppAvatar {
            x: parts.face.forwardAvatarRect.x
            y: parts.face.forwardAvatarRect.y
            radius: 9
            kind: Math.max(0, parts.face.bubble.forwardHeader.sourceAvatarKind)
            name: parts.face.bubble.forwardHeader.sourceName
            imagePath: parts.face.bubble.forwardHeader.sourceAvatarPath
        }
    }

    // A video's preview, between the reply header and the text. (A picture is drawn by the bubble.)
    Loader {
        id: middle
        active: parts.face.bubble.showsVideo
        sourceComponent: VideoMessagePreview {
            x: parts.face.middleRect.x
            y: parts.face.middleRect.y
            source: parts.face.mediaSource
            mediaRef: parts.face.bubble.mediaRef
            attachmentRef: parts.face.bubble.videoKey
            nameHint: parts.face.bubble.text
            maxWidth: Math.min(0.72 * parts.face.viewWidth, parts.face.maxContentWidth)
            // The status over the video.
            statusOverlay: Component {
                StatusRow {
                    overMedia: true
                    statusText: parts.face.bubble.statusText
                    mark: parts.face.bubble.deliveryMark
                    style: parts.face.style
                }
            }
            style: parts.face.style
        }
    }

    // A picture that takes a moment to load turns over its box.
    Loader {
        active: parts.face.pictureBusy
        sourceComponent: BusyIndicator {
            x: parts.face.middleRect.x + (parts.face.middleRect.width - width) / 2
            y: parts.face.middleRect.y + (parts.face.middleRect.height - height) / 2
            running: true
        }
    }

    Loader {
        id: linkLoader
        active: parts.face.bubble.linkCardUrl !== ""
        sourceComponent: LinkPreviewCard {
            x: parts.face.linkRect.x
            y: parts.face.linkRect.y
            width: Math.min(260, parts.face.maxContentWidth)
            url: parts.face.bubble.linkCardUrl
            storedTitle: parts.face.bubble.storedLinkTitle
            storedDescription: parts.face.bubble.storedLinkDescription
            storedSiteName: parts.face.bubble.storedLinkSiteName
            storedImageRef: parts.face.bubble.storedLinkImageRef
            allowRemoteLinkPreview: parts.face.bubble.allowRemoteLinkPreview
            allowServiceLinkPreview: parts.face.bubble.allowServiceLinkPreview
            source: parts.face.mediaSource
            opener: parts.face.linkOpener
            style: parts.face.style
        }
    }

    // A voice note turns while it loads.
    Loader {
        active: parts.face.voiceBusyRect.width > 0
        sourceComponent: BusyIndicator {
            x: parts.face.voiceBusyRect.x + 6
            y: parts.face.voiceBusyRect.y + 6
            running: true
            width: 28
            height: 28
        }
    }

    // The pending mark is the one moving part of the status row.
    Loader {
        active: parts.face.bubble.deliveryMark === DeliveryMark.Pending && parts.face.markRect.width > 0
        sourceComponent: BusyIndicator {
            x: parts.face.markRect.x
            y: parts.face.markRect.y
            running: true
            width: 14
            height: 14
            padding: 0
        }
    }
}
