import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo

// The title bar of a settings page, with a back button when the page sits on the stack.
ToolBar {
    id: bar

    property string title
    property Item page
    // Buttons at the right end of the bar.
    default property alias actions: actionsRow.data

    Material.background: AppTheme.colors.titleBar
    // Material's ToolBar paints its own tool bar colour, not Material.background.
    background: Rectangle { implicitHeight: 48; color: AppTheme.colors.titleBar }
    RowLayout {
        anchors.fill: parent
        ToolButton {
            objectName: bar.page ? "back_" + bar.page.objectName : ""
            visible: bar.page !== null && bar.page.StackView.view !== null
            font.family: "Material Icons"
            text: "\ue5c4"
            Material.foreground: AppTheme.colors.onTitleBar
            onClicked: bar.page.StackView.view.pop()
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            text: bar.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 20
            color: AppTheme.colors.onTitleBar
        }
        RowLayout {
            id: actionsRow
            spacing: 0
        }
    }
}
