import QtQuick
import Talvo

// Stands in for the conversation page that another part of the program provides.
Item {
    objectName: "testDialogPage"
    property ChatSessionHandle chat
    property var conversationId
}
