import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo
import Talvo.Calls

// The call banner: the peer, the call's state in a line or two and the buttons that fit it; a tap
// elsewhere opens the full call view. The host hands in the call and runs the four actions (the
// home screen's, when given one).
Pane {
    id: overlay

    property var call
    property ChatSessionHandle chat
    property HomeViewModel home
    // A conversation page hosting the banner as its call strip: its acceptCall(), rejectCall(),
    // hangupCall() and openCallsScreen() run the actions.
    property var conversation
    // The remote desktop engine's session, for a remote desktop call's line.
    property var desktop
    readonly property CallOverlayViewModel model: CallOverlayViewModel { call: overlay.call; desktop: overlay.desktop }

    signal accept()
    signal reject()
    signal hangup()
    signal open()

    onAccept: if (home) home.acceptActiveCall(); else if (conversation) conversation.acceptCall()
    onReject: if (home) home.rejectActiveCall(); else if (conversation) conversation.rejectCall()
    onHangup: if (home) home.hangupActiveCall(); else if (conversation) conversation.hangupCall()
    onOpen: if (home) home.openFullscreenCallScreen(); else if (conversation) conversation.openCallsScreen()

    visible: model.hasCall
    padding: 12
    leftInset: 12
    rightInset: 12
    leftPadding: 24
    rightPadding: 24
    background: Rectangle {
        radius: 16
        color: AppTheme.colors.surfaceContainerHighest
    }

    TapHandler {
        onTapped: overlay.open()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 12

        Rectangle {
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            radius: 12
            color: AppTheme.colors.secondaryContainer
            MaterialIcon {
                objectName: "callOverlaySymbol"
                anchors.centerIn: parent
                color: AppTheme.colors.onSecondaryContainer
                text: overlay.model.symbol
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "callOverlayTitle"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 16
                font.bold: true
                color: AppTheme.colors.titleMedium
                text: overlay.model.peerTitle
            }
            Text {
                objectName: "callOverlaySubtitle"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                font.pixelSize: 13
                color: AppTheme.colors.bodyMedium
                text: overlay.model.subtitle
            }
        }
        OverlayButton {
            objectName: "callOverlayDecline"
            visible: overlay.model.answerButtons
            glyph: overlay.model.declineSymbol
            label: overlay.model.declineLabel
            fill: AppTheme.colors.errorContainer
            ink: AppTheme.colors.onErrorContainer
            onClicked: overlay.reject()
        }
        OverlayButton {
            objectName: "callOverlayAnswer"
            visible: overlay.model.answerButtons
            glyph: overlay.model.answerSymbol
            label: overlay.model.answerLabel
            fill: AppTheme.colors.primary
            ink: AppTheme.colors.onPrimary
            onClicked: overlay.accept()
        }
        OverlayButton {
            objectName: "callOverlayEnd"
            visible: overlay.model.endButton
            glyph: "\ue0b1"
            label: overlay.model.endLabel
            fill: AppTheme.colors.error
            ink: AppTheme.colors.onError
            onClicked: overlay.hangup()
        }
    }
}
