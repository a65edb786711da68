import QtQuick
import Talvo.Remote

// Asks the host whether the viewer may browse and copy its shared files: `answered` gives the
// file access mode, 0 none (also when closed without a button), 1 read-only, 2 full.
RemoteDesktopPrompt {
    required property string peerTitle

    objectName: "remoteDesktopFilePermissionDialog"
    glyph: "\ue2c9"
    heading: qsTr("File access request")
    message: qsTr("%1 wants to browse and copy files from your shared folders. Allow file access?").arg(peerTitle)
    unanswered: 0
    choices: [
        { text: qsTr("Deny"), style: "text", answer: 0 },
        { text: qsTr("Allow read-only"), style: "tonal", answer: 1 },
        { text: qsTr("Allow full access"), style: "filled", answer: 2 }
    ]
}
