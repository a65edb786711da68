import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo

// A modal question of the host's: an icon, a title, a text and a row of buttons, each giving its
// answer once. A click outside does not close it; closed without a button it gives `unanswered`.
Dialog {
    id: prompt

    property string glyph
    property string heading
    property string message
    // { text, style: "text" | "tonal" | "filled", answer }, left to right.
    property var choices: []
    property int unanswered
    property bool _answered: false

    signal answered(int answer)

    function choose(answer) {
        if (_answered)
            return
        _answered = true
        answered(answer)
        close()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 440, 440)
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 24
    Material.background: AppTheme.colors.surface

    onClosed: {
        if (!_answered) {
            _answered = true
            answered(unanswered)
        }
    }

    contentItem: ColumnLayout {
        spacing: 16

        MaterialIcon {
            Layout.alignment: Qt.AlignHCenter
            text: prompt.glyph
            size: 32
            color: AppTheme.colors.primary
        }
        Label {
            objectName: "promptTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 20
            color: AppTheme.colors.onSurface
            text: prompt.heading
            textFormat: Text.PlainText
        }
        Label {
            objectName: "promptText"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: AppTheme.colors.onSurface
            text: prompt.message
            textFormat: Text.PlainText
        }
        Flow {
            Layout.fillWidth: true
            layoutDirection: Qt.RightToLeft
            spacing: 8

            // Right to left, so the first choice is leftmost when the row fits.
            Repeater {
                model: prompt.choices.slice().reverse()
                Button {
                    required property var modelData
                    objectName: "promptChoice-" + modelData.answer
                    text: modelData.text
                    flat: modelData.style === "text"
                    highlighted: modelData.style === "filled"
                    Material.background: modelData.style === "tonal" ? AppTheme.colors.secondaryContainer
                                                                     : undefined
                    Material.foreground: modelData.style === "tonal" ? AppTheme.colors.onSecondaryContainer
                                                                     : undefined
                    Material.accent: AppTheme.colors.primary
                    onClicked: prompt.choose(modelData.answer)
                }
            }
        }
    }
}
