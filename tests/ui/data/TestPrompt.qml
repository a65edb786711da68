import QtQuick

// A registered prompt's stand-in: it says whom it asks about and whether it is open, and answers
// when the test tells it to.
QtObject {
    objectName: "testPrompt"

    required property string peerTitle
    property bool isOpen: false

    signal answered(int answer)
    signal closed()

    function open() { isOpen = true }
    function give(answer) {
        answered(answer)
        isOpen = false
        closed()
    }
}
