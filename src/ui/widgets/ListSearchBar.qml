import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo

// The search field over a list: it only edits the text and reports each change; the screen
// searches by itself at once. Clearing reports "" once; cancelling also gives the focus away.
Item {
    id: bar

    property alias text: field.text
    property string hintText
    // The clear button's tooltip and the cancel button's label.
    property string clearText
    property string cancelText
    readonly property bool cancelShown: field.activeFocus || field.text.length > 0
    signal edited(string text)

    function clearQuery() {
        if (field.text.length === 0)
            return
        field.clear()
        bar.edited("")
    }
    function cancelSearch() {
        clearQuery()
        field.focus = false
        if (bar.Window.window)
            bar.Window.window.contentItem.forceActiveFocus()
    }

    implicitHeight: 52
    implicitWidth: 320

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 4

        TextField {
            id: field
            objectName: "listSearchField"
            Layout.fillWidth: true
            Layout.fillHeight: true
            placeholderText: bar.hintText
            verticalAlignment: TextInput.AlignVCenter
            inputMethodHints: Qt.ImhNoPredictiveText
            leftPadding: 40
            rightPadding: clearButton.visible ? 40 : 12
            topPadding: 0
            bottomPadding: 0
            onTextEdited: bar.edited(text)
            Keys.onEscapePressed: (event) => {
                // Nothing to cancel: Escape is the page's (to go back).
                event.accepted = bar.cancelShown && field.text.length > 0
                if (event.accepted)
                    bar.cancelSearch()
            }
            background: Rectangle {
                radius: 12
                color: Qt.alpha(AppTheme.colors.surfaceContainerHighest, 0.5)
                border.width: field.activeFocus ? 1 : 0
                border.color: Qt.alpha(AppTheme.colors.primary, 0.3)
            }

            MaterialIcon {
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: "\ue8b6"
                size: 20
                color: AppTheme.colors.labelSmall
            }
            ToolButton {
                id: clearButton
                objectName: "listSearchClear"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: field.text.length > 0
                implicitWidth: 36
                implicitHeight: 36
                ToolTip.text: bar.clearText
                ToolTip.visible: hovered
                contentItem: MaterialIcon { text: "\ue14c"; size: 18; color: AppTheme.colors.labelSmall }
                onClicked: bar.clearQuery()
            }
        }
        Button {
            id: cancelButton
            objectName: "listSearchCancel"
            flat: true
            // No stop of Tab: it shows only while the field has the keyboard or a query, so Tab
            // from the field would land on a button fading away; Escape in the field cancels.
            focusPolicy: Qt.NoFocus
            text: bar.cancelText
            visible: Layout.preferredWidth > 1
            opacity: bar.cancelShown ? 1 : 0
            Layout.preferredWidth: bar.cancelShown ? implicitWidth : 0
            clip: true
            Behavior on opacity { NumberAnimation { duration: 160 } }
            Behavior on Layout.preferredWidth { NumberAnimation { duration: 160 } }
            onClicked: bar.cancelSearch()
        }
    }
}
