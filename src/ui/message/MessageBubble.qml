import QtQuick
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
    readonly property real padding: mediaOnly ? 0 : 10
    readonly property real maxCardWidth: 0.75 * viewWidth
    readonly property real maxContentWidth: maxCardWidth - 2 * padding
    readonly property real farMargin: 48
    readonly property real avatarColumn: bubble.showsAvatar ? 44 : 0
    // The widest item of the card, up to the maximum; full-width items take this width.
    readonly property real contentWidth: Math.min(maxContentWidth, Math.max(
        senderLabel.visible ? senderLabel.implicitWidth : 0,
        forwardLoader.item ? forwardLoader.item.implicitWidth : 0,
        replyLoader.item ? replyLoader.item.implicitWidth : 0,
        imageLoader.item ? imageLoader.item.implicitWidth : 0,
        videoLoader.item ? videoLoader.item.implicitWidth : 0,
        voiceLoader.item ? voiceLoader.item.implicitWidth : 0,
        fileLoader.item ? fileLoader.item.implicitWidth : 0,
        messageText.visible ? messageText.implicitWidth : 0,
        linkLoader.active ? Math.min(260, maxContentWidth) : 0,
        inlineStatus.visible ? inlineStatus.implicitWidth : 0))

    implicitWidth: viewWidth
    implicitHeight: column.implicitHeight + 4

    TapHandler {
        enabled: root.has(MessageBubbleGesture.Tap) || root.has(MessageBubbleGesture.LongPress)
        onTapped: if (root.has(MessageBubbleGesture.Tap)) root.tapped()
        onLongPressed: if (root.has(MessageBubbleGesture.LongPress)) root.longPressed()
    }

    Column {
        id: column
        y: 2
        x: root.outgoing ? root.width - width - 8 : 8
        spacing: 4

        Item {
            id: cardRow
            width: root.avatarColumn + card.width
            height: card.height
            x: root.outgoing ? column.width - width : 0

            Loader {
                active: root.bubble.showsAvatar
                anchors.bottom: parent.bottom
                sourceComponent: AppAvatar {
                    radius: 18
                    name: root.bubble.avatarName
                    imagePath: root.bubble.senderAvatarPath
                    hasPrivateNote: root.bubble.senderHasPrivateNote
                    surfaceColor: root.style.surface
                    backgroundColor: root.style.background
                }
            }

            Item {
                id: card
                x: root.avatarColumn
                width: root.contentWidth + 2 * root.padding
                height: items.implicitHeight + 2 * root.padding

                CornerBox {
                    anchors.fill: parent
                    visible: !root.mediaOnly || root.bubble.isHighlighted
                    radius: 16
                    tightRadius: 4
                    tightBottomRight: root.outgoing
                    tightBottomLeft: !root.outgoing
                    color: root.mediaOnly ? "transparent"
                         : root.outgoing ? root.style.outgoingBubble : root.style.incomingBubble
                    borderWidth: root.bubble.isHighlighted ? 1.5 : 0
                    borderColor: root.style.primary
                }
                Rectangle {
                    anchors.fill: parent
                    visible: root.bubble.isHighlighted && !root.mediaOnly
                    radius: 16
                    color: Qt.rgba(root.style.primary.r, root.style.primary.g, root.style.primary.b, 0.10)
                }

                Column {
                    id: items
                    x: root.padding
                    y: root.padding
                    width: root.contentWidth
                    spacing: 4

                    Text {
                        id: senderLabel
                        visible: root.bubble.showsSenderName
                        text: root.bubble.senderName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        width: Math.min(implicitWidth, root.maxContentWidth)
                        font.bold: true
                        font.pixelSize: 14
                        color: root.bubble.senderNameColor
                        TapHandler {
                            enabled: root.has(MessageBubbleGesture.SenderTap)
                            onTapped: root.senderTapped()
                        }
                    }

                    Loader {
                        id: forwardLoader
                        active: root.bubble.hasForwardHeader
                        sourceComponent: ForwardHeader {
                            header: root.bubble.forwardHeader
                            authorColor: root.bubble.forwardAuthorColor
                            maxWidth: root.maxContentWidth
                            style: root.style
                            onAuthorTapped: root.forwardAuthorTapped()
                            onSourceTapped: root.forwardSourceTapped()
                        }
                    }

                    Loader {
                        id: replyLoader
                        active: root.bubble.hasReplyPreview
                        width: root.contentWidth
                        sourceComponent: ReplyHeader {
                            preview: root.bubble.replyPreview
                            maxWidth: root.maxContentWidth
                            tappable: root.has(MessageBubbleGesture.ReplyTap)
                            style: root.style
                            onTapped: root.replyTapped()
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

                    Text {
                        id: messageText
                        visible: root.bubble.showsText
                        width: Math.min(implicitWidth, root.maxContentWidth)
                        text: root.bubble.text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 16
                        color: root.style.text
                    }

                    Loader {
                        id: linkLoader
                        active: root.bubble.linkCardUrl !== ""
                        sourceComponent: LinkPreviewCard {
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

                    StatusRow {
                        id: inlineStatus
                        visible: !root.mediaOnly
                        x: items.width - width
                        statusText: root.bubble.statusText
                        mark: root.bubble.deliveryMark
                        style: root.style
                    }
                }
            }
        }

        Loader {
            active: root.bubble.showsReactionRow
            x: root.outgoing ? column.width - width : root.avatarColumn
            sourceComponent: Flow {
                width: Math.min(root.viewWidth - root.farMargin - root.avatarColumn - 16,
                                Math.max(card.width, implicitReactionWidth))
                spacing: 4

                readonly property real implicitReactionWidth: {
                    let sum = 0
                    for (let i = 0; i < children.length; ++i)
                        sum += children[i].implicitWidth + spacing
                    return sum
                }

                Repeater {
                    model: root.bubble.reactionChips
                    ReactionChip {
                        required property var modelData
                        label: modelData.label
                        isSelected: modelData.isSelected
                        interactive: root.has(MessageBubbleGesture.ReactionTap)
                        style: root.style
                        onTapped: root.reactionTapped(modelData.emoji)
                    }
                }
                ReactionChip {
                    visible: root.has(MessageBubbleGesture.AddReaction)
                    label: "+"
                    interactive: true
                    style: root.style
                    onTapped: root.addReactionTapped()
                }
            }
        }
    }

    Component {
        id: overlayStatus
        StatusRow {
            overMedia: true
            statusText: root.bubble.statusText
            mark: root.bubble.deliveryMark
            style: root.style
        }
    }
}
