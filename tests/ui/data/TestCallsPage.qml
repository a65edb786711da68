import QtQuick

// Stands in for the calls screen that another part of the program provides.
Item {
    property var chat
}
