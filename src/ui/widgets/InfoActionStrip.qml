import QtQuick
import QtQuick.Controls
import Talvo

// Round action buttons in centred rows that wrap. Each entry of items is an InfoActionItem or any
// object with icon, label and tapAction; the whole button, not only its circle, runs the action.
Rectangle {
    id: strip

    property var items: []
    readonly property real padding: 12
    readonly property real availableWidth: Math.max(0, width - 2 * padding)
    readonly property int columns: InfoSurfaceMetrics.stripColumns(availableWidth)
    readonly property real buttonWidth: InfoSurfaceMetrics.stripButtonWidth(availableWidth)
    readonly property int perRow: InfoSurfaceMetrics.stripPerRow(availableWidth)

    radius: 24
    color: AppTheme.colors.surfaceContainerHighest
    implicitHeight: rows.implicitHeight + 2 * padding

    Column {
        id: rows
        x: strip.padding
        y: strip.padding
        width: strip.availableWidth
        spacing: 8

        Repeater {
            model: Math.ceil(strip.items.length / Math.max(1, strip.perRow))

            Row {
                required property int index
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8

                Repeater {
                    model: strip.items.slice(index * strip.perRow, (index + 1) * strip.perRow)

                    AbstractButton {
                        id: button
                        required property var modelData
                        objectName: "infoAction:" + modelData.label
                        width: strip.buttonWidth
                        implicitHeight: content.implicitHeight + 8
                        onClicked: if (modelData.tapAction) modelData.tapAction()

                        background: Rectangle {
                            radius: 12
                            color: button.down ? Qt.alpha(AppTheme.colors.onSurface, 0.08)
                                               : button.hovered ? Qt.alpha(AppTheme.colors.onSurface, 0.04) : "transparent"
                        }
                        contentItem: Column {
                            id: content
                            topPadding: 4
                            spacing: 6
                            Rectangle {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 42
                                height: 42
                                radius: 21
                                color: AppTheme.colors.primary
                                MaterialIcon {
                                    anchors.centerIn: parent
                                    text: button.modelData.icon
                                    size: 22
                                    color: AppTheme.colors.onPrimary
                                }
                            }
                            Text {
                                width: button.width
                                text: button.modelData.label
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                color: AppTheme.colors.onSurface
                                font.pixelSize: 12
                            }
                        }
                    }
                }
            }
        }
    }
}
