import QtQuick
import QtQuick.Controls
import Talvo.Widgets
import Talvo.Message

// The parts of a message bubble that QML draws: the sender's picture, the forward source's avatar,
// the video preview, a slow picture's progress indicator, the link card's picture, a loading voice
// note's busy indicator and the pending mark. The bubble makes them only for a row that has one;
// every part places itself at the slot the bubble reports, so a part the row lacks costs only an
// idle Loader.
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
        property: "linkPictureShown"
        value: linkPicture.item ? linkPicture.item.shown : false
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
            texts: parts.face.texts
        }
    }

    // A picture that takes a moment to load turns over its box.
    Loader {
        active: parts.face.pictureBusy
        sourceComponent: BusyIndicator {
            x: parts.face.middleRect.x + (parts.face.middleRect.width - width) / 2
            y: parts.face.middleRect.y + (parts.face.middleRect.height - height) / 2
            running: visible
        }
    }

    // The link card's picture, under the bubble's face: the face leaves the thumbnail open while the
    // picture (or its loading indicator) shows, and draws the card's shading and labels over it.
    Loader {
        id: linkPicture
        parent: parts.face
        z: -1
        active: parts.face.linkPictureRect.width > 0
        sourceComponent: Item {
            readonly property LinkPreviewCardViewModel card: parts.face.linkCard
            readonly property bool network: card?.thumbnail === LinkPreviewCardViewModel.NetworkPicture
            readonly property bool shown: network ? networkPicture.status !== Image.Error
                                                  : storedPicture.status === Image.Ready
            x: parts.face.linkPictureRect.x
            y: parts.face.linkPictureRect.y
            width: parts.face.linkPictureRect.width
            height: parts.face.linkPictureRect.height
            clip: true

            Rectangle {
                anchors.fill: parent
                visible: parent.network && networkPicture.status === Image.Loading
                color: parts.face.style.neutral
                BusyIndicator {
                    anchors.centerIn: parent
                    running: parent.visible
                }
            }
            Image {
                id: networkPicture
                anchors.fill: parent
                visible: parent.network
                source: visible ? parent.card?.networkPictureSource ?? "" : ""
                asynchronous: true
                cache: false // the provider keeps the pictures
                fillMode: Image.PreserveAspectCrop
            }
            Image {
                id: storedPicture
                anchors.fill: parent
                visible: parent.card?.thumbnail === LinkPreviewCardViewModel.StoredPicture
                source: parent.card?.storedImageUrl ?? ""
                asynchronous: true
                autoTransform: true
                fillMode: Image.PreserveAspectCrop
                sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
            }
        }
    }

    // A voice note turns while it loads.
    Loader {
        active: parts.face.voiceBusyRect.width > 0
        sourceComponent: BusyIndicator {
            x: parts.face.voiceBusyRect.x + 6
            y: parts.face.voiceBusyRect.y + 6
            running: visible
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
            running: visible
            width: 14
            height: 14
            padding: 0
        }
    }
}
