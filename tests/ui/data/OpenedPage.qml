import QtQuick

// Stands in for a profile or info page that a screen opens: keeps what it was opened with.
Item {
    property var chat
    property var conversationId
    property string uin
    property string selfUin
    property string title
    property int kind
}
