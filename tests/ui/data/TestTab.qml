import QtQuick

// Stands in for the view of a home screen tab: takes what a tab is given.
Item {
    objectName: "testTab"
    property var chat
    property var shell
    property string ownUin
}
