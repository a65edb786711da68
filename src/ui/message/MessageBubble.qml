import QtQuick
import QtQuick.Controls
import Talvo.Widgets
import Talvo.Message

// One message of a conversation: the card on the sender's side with its headers, media, text, link
// card and status, and the reaction chips below. Everything shown comes from `bubble`; the
// gestures it names are reported as signals, the others do nothing.
BubbleFace {
    id: root

    property WebLinkOpener linkOpener: null

    // The face itself reports the row's tap and long press, the sender name, the forward header's
    // author and source, the reply header, the file card, the voice player and the chips; mediaTapped() also comes
    // from the picture.

    function has(gesture) { return (bubble.gestures & gesture) !== 0 }

    style: MessageDefaults.style
    texts: MessageDefaults.texts
    // The text is painted, so screen readers get it from here.
    Accessible.role: Accessible.StaticText
    Accessible.name: bubble.text

    // The card, sender name, headers, text, file card, voice player, status and reactions are drawn by the face; QML
    // only for the parts a message may have, made only for a row that has one of them.
    Loader {
        active: root.hasQmlParts
        sourceComponent: Item {
            Binding {
                target: root
                property: "middleSize"
                value: middle.item ? Qt.size(middle.item.naturalWidth, middle.item.implicitHeight) : Qt.size(0, 0)
            }
            Binding {
                target: root
                property: "linkHeight"
                value: linkLoader.item ? linkLoader.item.height : 0
            }

            // Every optional part places itself, so that a part the row lacks costs only an idle Loader.
            Loader {
                active: root.bubble.showsAvatar
                sourceComponent: AppAvatar {
                    x: root.avatarRect.x
                    y: root.avatarRect.y
                    radius: 18
                    name: root.bubble.avatarName
                    imagePath: root.bubble.senderAvatarPath
                    hasPrivateNote: root.bubble.senderHasPrivateNote
                    surfaceColor: root.style.surface
                    backgroundColor: root.style.background
                }
            }

            // The small avatar of a forwarded message's source.
            Loader {
                active: root.forwardAvatarRect.width > 0
                sourceComponent: AppAvatar {
                    x: root.forwardAvatarRect.x
                    y: root.forwardAvatarRect.y
                    radius: 9
                    kind: Math.max(0, root.bubble.forwardHeader.sourceAvatarKind)
                    name: root.bubble.forwardHeader.sourceName
                    imagePath: root.bubble.forwardHeader.sourceAvatarPath
                }
            }

            // The media preview, between the reply header and the text.
            Loader {
                id: middle
                active: root.bubble.showsImage || root.bubble.showsVideo
                // Stacked by bindings rather than a positioner, so that its size follows its items at once,
                // shown or not.
                sourceComponent: Item {
                    x: root.middleRect.x
                    y: root.middleRect.y
                    // As wide as its widest item before any takes the card's width.
                    readonly property real naturalWidth: Math.max(
                        imageLoader.item ? imageLoader.item.implicitWidth : 0,
                        videoLoader.item ? videoLoader.item.implicitWidth : 0)
                    implicitHeight: Math.max(0, below(videoLoader) - 4)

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
                            statusOverlay: root.bubble.isMediaOnly ? overlayStatus : null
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
                }
            }

            Loader {
                id: linkLoader
                active: root.bubble.linkCardUrl !== ""
                sourceComponent: LinkPreviewCard {
                    x: root.linkRect.x
                    y: root.linkRect.y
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

            // A voice note turns while it loads.
            Loader {
                active: root.voiceBusyRect.width > 0
                sourceComponent: BusyIndicator {
                    x: root.voiceBusyRect.x + 6
                    y: root.voiceBusyRect.y + 6
                    running: true
                    width: 28
                    height: 28
                }
            }

            // The pending mark is the one moving part of the status row.
            Loader {
                active: root.bubble.deliveryMark === DeliveryMark.Pending
                sourceComponent: BusyIndicator {
                    x: root.markRect.x
                    y: root.markRect.y
                    running: true
                    width: 14
                    height: 14
                    padding: 0
                }
            }
        }
    }
}
