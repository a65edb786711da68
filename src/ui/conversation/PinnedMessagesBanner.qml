import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo
import Talvo.Conversation

// The newest known pinned message with the number of pins; a tap shows the message in the history.
Rectangle {
    id: banner

    required property DialogScreenViewModel model

    visible: model.pinnedShown
    implicitHeight: visible ? row.implicitHeight + 12 : 0
    color: AppTheme.colors.surfaceContainerHighest

    TapHandler { onTapped: banner.model.openPinnedMessage() }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 4
        spacing: 10

        MaterialIcon { text: "\uf10d"; size: 18; color: AppTheme.colors.primary }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "pinnedCount"
                Layout.fillWidth: true
                text: banner.model.pinnedCountText
                font.bold: true
                color: AppTheme.colors.primary
                elide: Text.ElideRight
            }
            Label {
                objectName: "pinnedLine"
                Layout.fillWidth: true
                text: banner.model.pinnedLine
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: AppTheme.colors.bodyMedium
            }
        }
        ToolButton {
            objectName: "unpinControl"
            enabled: banner.model.pinnedKnown
            contentItem: MaterialIcon { text: "\ue5cd"; size: 20; color: AppTheme.colors.bodyMedium }
            ToolTip.visible: hovered
            ToolTip.text: banner.model.unpinTooltip
            onClicked: banner.model.unpinShownMessage()
        }
    }
}
