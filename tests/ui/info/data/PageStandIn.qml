import QtQuick

// Stands in for a page the profile opens: keeps what it was opened with.
Item {
    property var chat
    property var conversationId
    property string title
    property string selfUin
    property string ownUin
    property var parentConversationId
    property string parentTitle
}
