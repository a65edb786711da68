import QtQuick
import Talvo.Message

// The layer over a conversation that shows a frozen copy of one message with quick reactions above
// and its actions below. It decides nothing: the first tap that picks (an emoji, an entry, the
// background or the bubble) or Escape ends it with `finished`. With the keyboard, Tab, Shift+Tab and
// the arrows go through the reactions and then the actions, and Return, Enter or Space picks.
FocusScope {
    id: root
    objectName: "messageActionOverlay"

    property var actions: []
    property var reactions: []
    property messageBubbleData bubble
    property MessageMediaSource mediaSource: null
    property MessageStyle style: MessageStyle {}
    property MessageTexts texts: MessageTexts {}
    property real topInset: 0
    property real bottomInset: 0

    // action: a MessageAction value or -1; reaction: the emoji or "". Both empty: dismissed.
    signal finished(int action, string reaction)

    property bool done: false
    function finish(action, reaction) {
        if (done)
            return
        done = true
        root.finished(action, reaction)
    }

    focus: true
    Keys.onEscapePressed: finish(-1, "")
    Keys.onPressed: (event) => {
        const forward = event.key === Qt.Key_Tab || event.key === Qt.Key_Right || event.key === Qt.Key_Down
        const back = event.key === Qt.Key_Backtab || event.key === Qt.Key_Left || event.key === Qt.Key_Up
        if (!forward && !back)
            return
        // Taken here, so that Tab never walks on to the page under the layer.
        event.accepted = true
        const stops = []
        for (let i = 0; i < reactionStops.count; ++i)
            stops.push(reactionStops.itemAt(i))
        for (let j = 0; j < actionStops.count; ++j)
            stops.push(actionStops.itemAt(j))
        if (stops.length === 0)
            return
        const at = stops.findIndex(stop => stop.activeFocus)
        const next = at < 0 ? (forward ? 0 : stops.length - 1) : (at + (forward ? 1 : -1) + stops.length) % stops.length
        stops[next].forceActiveFocus(Qt.TabFocusReason)
    }
    Accessible.name: texts.dismiss

    property real progress: 0
    Component.onCompleted: progress = 1
    Behavior on progress { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
    opacity: progress

    ActionOverlayPlacement {
        id: placement
        windowWidth: root.width
        windowHeight: root.height
        topInset: root.topInset
        bottomInset: root.bottomInset
        actionCount: root.actions.length
        bubbleWidth: bubbleCopy.implicitWidth
        bubbleHeight: bubbleCopy.implicitHeight
    }

    // The conversation stays visible, darkened; a tap anywhere nothing else takes dismisses.
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, root.style.isDark ? 0.6 : 0.35)
        TapHandler { onTapped: root.finish(-1, "") }
    }

    Item {
        id: content
        anchors.fill: parent
        scale: root.progress
        transformOrigin: Item.Center

        Item {
            id: previewArea
            y: placement.previewTop
            width: parent.width
            height: placement.previewHeight
            clip: true

            MessageBubble {
                id: bubbleCopy
                enabled: false
                viewWidth: previewArea.width - 16
                bubble: root.bubble
                mediaSource: root.mediaSource
                style: root.style
                texts: root.texts
                x: 8 + (previewArea.width - 16 - width * scale) / 2
                width: implicitWidth
                height: implicitHeight
                scale: placement.bubbleScale
                transformOrigin: Item.TopLeft
            }
        }

        Rectangle {
            id: reactionBar
            y: placement.reactionBarTop
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 16, reactionRow.implicitWidth + 12)
            height: 52
            radius: height / 2
            color: root.style.isDark ? "#333333" : "white"

            Flickable {
                anchors.fill: parent
                anchors.margins: 6
                contentWidth: reactionRow.implicitWidth
                boundsBehavior: Flickable.OvershootBounds
                flickableDirection: Flickable.HorizontalFlick
                clip: true

                Row {
                    id: reactionRow
                    Repeater {
                        id: reactionStops
                        model: root.reactions
                        Rectangle {
                            required property string modelData
                            // Only the keyboard focuses a stop, so the focus ring shows for it.
                            readonly property bool visualFocus: activeFocus
                            Keys.onReturnPressed: root.finish(-1, modelData)
                            Keys.onEnterPressed: root.finish(-1, modelData)
                            Keys.onSpacePressed: root.finish(-1, modelData)
                            width: 40
                            height: 40
                            radius: 20
                            color: emojiTap.pressed ? root.style.shade : "transparent"
                            Text {
                                anchors.centerIn: parent
                                text: parent.modelData
                                textFormat: Text.PlainText
                                // The text font draws some emoji (hearts, faces) in plain black.
                                font.family: "Noto Color Emoji"
                                font.pixelSize: 26
                            }
                            TapHandler {
                                id: emojiTap
                                onTapped: root.finish(-1, parent.modelData)
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            id: menu
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: placement.menuBottomMargin
            width: 240
            height: tiles.implicitHeight + 8
            radius: 14
            color: reactionBar.color

            Column {
                id: tiles
                y: 4
                width: parent.width
                Repeater {
                    id: actionStops
                    model: root.actions
                    Item {
                        required property var modelData
                        required property int index
                        readonly property bool visualFocus: activeFocus
                        Keys.onReturnPressed: root.finish(modelData.action, "")
                        Keys.onEnterPressed: root.finish(modelData.action, "")
                        Keys.onSpacePressed: root.finish(modelData.action, "")
                        width: tiles.width
                        height: 48

                        Rectangle {
                            visible: parent.index > 0
                            width: parent.width
                            height: 1
                            color: root.style.border
                        }
                        Text {
                            id: icon
                            x: 16
                            anchors.verticalCenter: parent.verticalCenter
                            text: parent.modelData.icon
                            font.family: "Material Icons"
                            font.pixelSize: 22
                            color: parent.modelData.isDestructive ? "#E53935" : root.style.text
                        }
                        Text {
                            anchors.left: icon.right
                            anchors.leftMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                            text: parent.modelData.label
                            textFormat: Text.PlainText
                            font.pixelSize: 15
                            color: parent.modelData.isDestructive ? "#E53935" : root.style.text
                        }
                        TapHandler { onTapped: root.finish(parent.modelData.action, "") }
                    }
                }
            }
        }
    }
}
