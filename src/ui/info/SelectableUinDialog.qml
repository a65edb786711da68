import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo

// Picks one person: a single-choice list of candidates ({uin, label, subtitle}), or the empty text
// when there are none. The confirm button waits for a choice.
ListDialog {
    id: dialog
    objectName: "selectableUinDialog"

    property var candidates: []
    property string emptyText
    property string confirmLabel
    property string selectedUin
    signal chosen(string uin)

    function openWith(list) {
        candidates = list
        selectedUin = ""
        open()
    }

    width: Math.min(parent ? parent.width - 48 : 420, 420)

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 4

        Label {
            objectName: "selectableUinEmpty"
            Layout.fillWidth: true
            visible: dialog.candidates.length === 0
            text: dialog.emptyText
            wrapMode: Text.Wrap
            color: AppTheme.colors.bodyMedium
        }
        ListView {
            objectName: "selectableUinList"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 360)
            visible: dialog.candidates.length > 0
            clip: true
            model: dialog.candidates
            delegate: ItemDelegate {
                id: row
                required property var modelData
                readonly property string uin: String(modelData.uin)
                objectName: "selectable-" + uin
                width: ListView.view.width
                onClicked: dialog.selectedUin = uin
                contentItem: RowLayout {
                    spacing: 12
                    RadioButton {
                        checked: dialog.selectedUin === row.uin
                        onClicked: dialog.selectedUin = row.uin
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.label
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.subtitle
                            textFormat: Text.PlainText
                            color: AppTheme.colors.labelSmall
                            font.pixelSize: 12
                        }
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button { flat: true; text: qsTranslate("InfoTexts", "Cancel"); DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        Button {
            objectName: "selectableUinConfirm"
            text: dialog.confirmLabel
            highlighted: true
            enabled: dialog.selectedUin !== ""
            onClicked: {
                const uin = dialog.selectedUin
                dialog.close()
                dialog.chosen(uin)
            }
        }
    }
}
