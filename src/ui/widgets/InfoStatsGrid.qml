import QtQuick
import QtQuick.Controls
import Talvo

// Counter tiles that take the height their rows need; the page around them scrolls. Each entry of
// items is an InfoStatItem or any object with icon, label, value and an optional tapAction.
Item {
    id: grid

    property var items: []
    readonly property size tileSize: InfoSurfaceMetrics.statTile(width)
    readonly property int columns: InfoSurfaceMetrics.statColumns(width)

    implicitHeight: InfoSurfaceMetrics.statGridHeight(width, items.length)

    Flow {
        anchors.fill: parent
        spacing: 10

        Repeater {
            model: grid.items

            AbstractButton {
                id: tile
                required property var modelData
                readonly property bool tappable: !!modelData.tapAction
                objectName: "infoStat:" + modelData.label
                width: grid.tileSize.width
                height: grid.tileSize.height
                enabled: tappable
                hoverEnabled: tappable
                onClicked: modelData.tapAction()

                background: Rectangle {
                    radius: 16
                    color: AppTheme.colors.surfaceContainerHighest
                    Rectangle {
                        objectName: "infoStatFeedback"
                        anchors.fill: parent
                        radius: 16
                        visible: tile.tappable
                        color: tile.down ? Qt.alpha(AppTheme.colors.onSurface, 0.08)
                                         : tile.hovered ? Qt.alpha(AppTheme.colors.onSurface, 0.04) : "transparent"
                    }
                }
                contentItem: Column {
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 10
                    spacing: 2
                    MaterialIcon {
                        text: tile.modelData.icon
                        size: 22
                        color: AppTheme.colors.primary
                    }
                    Text {
                        width: tile.width - 24
                        text: tile.modelData.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: AppTheme.colors.bodyMedium
                        font.pixelSize: 13
                    }
                    Text {
                        objectName: "infoStatValue"
                        width: tile.width - 24
                        text: tile.modelData.value
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: AppTheme.colors.onSurface
                        font.pixelSize: 18
                        font.weight: Font.Bold
                    }
                }
            }
        }
    }
}
