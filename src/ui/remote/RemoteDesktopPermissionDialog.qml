import QtQuick
import Talvo.Remote

// Asks the host whether the caller may view and control the screen: `answered` gives
// RdPermission.Allow or RdPermission.Deny (also when closed without a button).
RemoteDesktopPrompt {
    required property string peerTitle

    objectName: "remoteDesktopPermissionDialog"
    glyph: "\ue30c"
    heading: qsTr("Remote Desktop")
    message: qsTr("%1 wants to view and control your screen. Allow?").arg(peerTitle)
    unanswered: RdPermission.Deny
    choices: [
        { text: qsTr("Decline"), style: "text", answer: RdPermission.Deny },
        { text: qsTr("Allow"), style: "filled", answer: RdPermission.Allow }
    ]
}
