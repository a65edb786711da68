import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.RemoteFiles

// One pane of the file manager: a header band with the title, the location and the navigation
// buttons, and a body with a spinner, an error, a status, an empty text or the rows.
Rectangle {
    id: pane

    required property var texts
    required property string title
    required property string location
    required property bool canGoUp
    required property bool loading
    required property string error
    required property string statusText
    required property string emptyText
    required property int selectionCount
    required property var model
    property bool highlighted: false

    signal toggled(int row)
    signal rootsRequested()
    signal upRequested()
    signal refreshRequested()
    signal clearRequested()

    radius: 12
    color: AppTheme.colors.surface
    border.width: 2
    border.color: highlighted ? AppTheme.colors.primary : "transparent"
    clip: true

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 2
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 16
            color: AppTheme.colors.secondaryContainer
            radius: 10

            RowLayout {
                id: header
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 4
                spacing: 0

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        text: pane.title
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        color: AppTheme.colors.onSecondaryContainer
                    }
                    Label {
                        objectName: "paneLocation"
                        Layout.fillWidth: true
                        text: pane.location
                        textFormat: Text.PlainText
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        font.pixelSize: 12
                        color: AppTheme.colors.onSecondaryContainer
                    }
                }
                PaneButton {
                    visible: pane.selectionCount > 0
                    glyph: "\ue14c"
                    hint: pane.texts.clearSelection
                    onClicked: pane.clearRequested()
                }
                PaneButton { glyph: "\ue88a"; hint: pane.texts.roots; onClicked: pane.rootsRequested() }
                PaneButton {
                    glyph: "\ue5d8"
                    hint: pane.texts.up
                    enabled: pane.canGoUp
                    onClicked: pane.upRequested()
                }
                PaneButton { glyph: "\ue5d5"; hint: pane.texts.refresh; onClicked: pane.refreshRequested() }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                visible: pane.loading
                running: visible
            }
            Label {
                objectName: "paneError"
                anchors.centerIn: parent
                width: parent.width - 32
                visible: !pane.loading && pane.error !== ""
                text: pane.error
                textFormat: Text.PlainText
                color: AppTheme.colors.error
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            ColumnLayout {
                anchors.centerIn: parent
                width: parent.width - 32
                visible: !pane.loading && pane.error === "" && pane.statusText !== ""
                spacing: 12
                BusyIndicator { Layout.alignment: Qt.AlignHCenter; running: parent.visible }
                Label {
                    objectName: "paneStatus"
                    Layout.fillWidth: true
                    text: pane.statusText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: AppTheme.colors.bodyMedium
                }
                Label {
                    Layout.fillWidth: true
                    visible: pane.emptyText === pane.texts.dropHint
                    text: pane.texts.dropHint
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: AppTheme.colors.bodyMedium
                }
            }
            Label {
                objectName: "paneEmpty"
                anchors.centerIn: parent
                width: parent.width - 32
                visible: !pane.loading && pane.error === "" && pane.statusText === "" && pane.emptyText !== ""
                text: pane.emptyText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: AppTheme.colors.bodyMedium
            }
            ListView {
                id: rows
                objectName: "paneRows"
                anchors.fill: parent
                clip: true
                visible: !pane.loading && pane.error === "" && pane.statusText === "" && pane.emptyText === ""
                model: pane.model
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: ItemDelegate {
                    id: row
                    required property int index
                    required property string name
                    required property string detail
                    required property bool isDirectory
                    required property bool selected

                    width: ListView.view.width
                    highlighted: selected
                    onClicked: pane.toggled(index)
                    contentItem: RowLayout {
                        spacing: 12
                        MaterialIcon {
                            text: row.isDirectory ? "\ue2c7" : "\ue24d"
                            color: row.isDirectory ? AppTheme.colors.primary : AppTheme.colors.bodyMedium
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label {
                                Layout.fillWidth: true
                                text: row.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: AppTheme.colors.bodyLarge
                            }
                            Label {
                                Layout.fillWidth: true
                                text: row.detail
                                elide: Text.ElideMiddle
                                font.pixelSize: 12
                                color: AppTheme.colors.bodyMedium
                            }
                        }
                        MaterialIcon {
                            visible: row.isDirectory
                            text: "\ue5cc"
                            color: AppTheme.colors.bodyMedium
                        }
                        CheckBox {
                            visible: !row.isDirectory
                            checked: row.selected
                            onClicked: pane.toggled(row.index)
                        }
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: AppTheme.colors.divider
                        visible: row.index < rows.count - 1
                    }
                }
            }
        }
    }

    component PaneButton: ToolButton {
        property string glyph
        property string hint
        contentItem: MaterialIcon {
            text: parent.glyph
            size: 20
            color: AppTheme.colors.onSecondaryContainer
            opacity: parent.enabled ? 1 : 0.38
        }
        ToolTip.visible: hovered && hint !== ""
        ToolTip.text: hint
    }
}
