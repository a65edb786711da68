import QtQuick
import QtQuick.Controls
import Talvo.Widgets
import Talvo.Message

// One message of a conversation: the card on the sender's side with its headers, media, text, link
// card and status, and the reaction chips below. Everything shown comes from `bubble`; the
// gestures it names are reported as signals, the others do nothing.
Item {
    id: root

    property messageBubbleData bubble
    property MessageMediaSource mediaSource: null
    property WebLinkOpener linkOpener: null
    property real viewWidth: 400
    property MessageStyle style: MessageStyle {}
    property MessageTexts texts: MessageTexts {}

    signal mediaTapped()
    signal reactionTapped(string emoji)
    signal addReactionTapped()
    signal tapped()
    signal longPressed()
    signal replyTapped()
    signal senderTapped()
    signal forwardAuthorTapped()
    signal forwardSourceTapped()

    function has(gesture) { return (bubble.gestures & gesture) !== 0 }

    readonly property bool outgoing: bubble.isOutgoing
    readonly property bool mediaOnly: bubble.isMediaOnly
    readonly property real maxContentWidth: face.maxContentWidth
    // The widest item of the card, up to the maximum; full-width items take this width.
    readonly property real contentWidth: face.contentWidth

    implicitWidth: viewWidth
    implicitHeight: face.implicitHeight

    // The card, sender name, reply header, text, status and reactions are drawn by this one item; QML
    // below only for the parts a message may have.
    BubbleFace {
        id: face
        width: root.width
        height: root.height
        bubble: root.bubble
        viewWidth: root.viewWidth
        style: root.style
        forwardSize: forwardLoader.item ? Qt.size(forwardLoader.item.implicitWidth, forwardLoader.item.implicitHeight)
                                        : Qt.size(0, 0)
        middleSize: middle.item ? Qt.size(middle.item.naturalWidth, middle.item.implicitHeight) : Qt.size(0, 0)
        linkHeight: linkLoader.item ? linkLoader.item.height : 0
        // The text is painted, so screen readers get it from here.
        Accessible.role: Accessible.StaticText
        Accessible.name: root.bubble.text
        onTapped: root.tapped()
        onLongPressed: root.longPressed()
        onSenderTapped: root.senderTapped()
        onReplyTapped: root.replyTapped()
        onReactionTapped: (emoji) => root.reactionTapped(emoji)
        onAddReactionTapped: root.addReactionTapped()
    }

    // Every optional part is placed by its own item, so that a row without it pays only for an idle
    // Loader.
    Loader {
        active: root.bubble.showsAvatar
        sourceComponent: AppAvatar {
            x: face.avatarRect.x
            y: face.avatarRect.y
            radius: 18
            name: root.bubble.avatarName
            imagePath: root.bubble.senderAvatarPath
            hasPrivateNote: root.bubble.senderHasPrivateNote
            surfaceColor: root.style.surface
            backgroundColor: root.style.background
        }
    }

    Loader {
        id: forwardLoader
        active: root.bubble.hasForwardHeader
        sourceComponent: ForwardHeader {
            x: face.forwardRect.x
            y: face.forwardRect.y
            header: root.bubble.forwardHeader
            authorColor: root.bubble.forwardAuthorColor
            maxWidth: root.maxContentWidth
            style: root.style
            onAuthorTapped: root.forwardAuthorTapped()
            onSourceTapped: root.forwardSourceTapped()
        }
    }

    // The media preview, between the reply header and the text.
    Loader {
        id: middle
        active: root.bubble.showsImage || root.bubble.showsVideo || root.bubble.showsVoice || root.bubble.showsFile
        // Stacked by bindings rather than a positioner, so that its size follows its items at once,
        // shown or not.
        sourceComponent: Item {
            x: face.middleRect.x
            y: face.middleRect.y
            // As wide as its widest item before any takes the card's width.
            readonly property real naturalWidth: Math.max(
                imageLoader.item ? imageLoader.item.implicitWidth : 0,
                videoLoader.item ? videoLoader.item.implicitWidth : 0,
                voiceLoader.item ? voiceLoader.item.implicitWidth : 0,
                fileLoader.item ? fileLoader.item.implicitWidth : 0)
            implicitHeight: Math.max(0, below(fileLoader) - 4)

            function below(item) { return item.height > 0 ? item.y + item.height + 4 : item.y }

            // The status over a picture or video without text.
            Component {
                id: overlayStatus
                StatusRow {
                    overMedia: true
                    statusText: root.bubble.statusText
                    mark: root.bubble.deliveryMark
                    style: root.style
                }
            }

            Loader {
                id: imageLoader
                active: root.bubble.showsImage
                sourceComponent: ImageMessagePreview {
                    source: root.mediaSource
                    mediaRef: root.bubble.mediaRef
                    autoDownloadPhotos: root.bubble.autoDownloadPhotos
                    maxWidth: Math.min(0.72 * root.viewWidth, root.maxContentWidth)
                    tappable: root.has(MessageBubbleGesture.MediaTap)
                    statusOverlay: root.mediaOnly ? overlayStatus : null
                    style: root.style
                    texts: root.texts
                    onTapped: root.mediaTapped()
                }
            }

            Loader {
                id: videoLoader
                y: parent.below(imageLoader)
                active: root.bubble.showsVideo
                sourceComponent: VideoMessagePreview {
                    source: root.mediaSource
                    mediaRef: root.bubble.mediaRef
                    attachmentRef: root.bubble.videoKey
                    nameHint: root.bubble.text
                    maxWidth: Math.min(0.72 * root.viewWidth, root.maxContentWidth)
                    statusOverlay: overlayStatus
                    style: root.style
                }
            }

            Loader {
                id: voiceLoader
                y: parent.below(videoLoader)
                active: root.bubble.showsVoice
                sourceComponent: VoiceMessagePreview {
                    source: root.mediaSource
                    mediaRef: root.bubble.mediaRef
                    viewWidth: root.viewWidth
                    style: root.style
                    texts: root.texts
                }
            }

            Loader {
                id: fileLoader
                y: parent.below(voiceLoader)
                active: root.bubble.showsFile
                sourceComponent: FileAttachmentPreview {
                    source: root.mediaSource
                    attachmentRef: root.bubble.fileKey
                    fileName: root.bubble.text
                    tappable: root.has(MessageBubbleGesture.MediaTap)
                    viewWidth: root.viewWidth
                    style: root.style
                    texts: root.texts
                    onTapped: root.mediaTapped()
                }
            }
        }
    }

    Loader {
        id: linkLoader
        active: root.bubble.linkCardUrl !== ""
        sourceComponent: LinkPreviewCard {
            x: face.linkRect.x
            y: face.linkRect.y
            width: Math.min(260, root.maxContentWidth)
            url: root.bubble.linkCardUrl
            storedTitle: root.bubble.storedLinkTitle
            storedDescription: root.bubble.storedLinkDescription
            storedSiteName: root.bubble.storedLinkSiteName
            storedImageRef: root.bubble.storedLinkImageRef
            allowRemoteLinkPreview: root.bubble.allowRemoteLinkPreview
            allowServiceLinkPreview: root.bubble.allowServiceLinkPreview
            source: root.mediaSource
            opener: root.linkOpener
            style: root.style
        }
    }

    // The pending mark is the one moving part of the status row.
    Loader {
        active: root.bubble.deliveryMark === DeliveryMark.Pending
        sourceComponent: BusyIndicator {
            x: face.markRect.x
            y: face.markRect.y
            running: true
            width: 14
            height: 14
            padding: 0
        }
    }
}
