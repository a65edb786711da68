import QtQuick

// Stands in for the conversation page: keeps what it was opened with.
Item {
    property var chat
    property var conversationId
    property string title
    property string selfUin
    property var initialMessageId: 0
}
