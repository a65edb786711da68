import QtQuick
import QtQuick.Layouts
import Talvo
import Talvo.Calls

// Which ICE route a call took, for people testing relayed media.
Rectangle {
    id: card
    objectName: "callDiagnosticsCard"

    required property CallSupportViewModel support

    implicitHeight: lines.implicitHeight + 24
    radius: 12
    color: "transparent"
    border.width: 1
    border.color: AppTheme.colors.labelSmall

    ColumnLayout {
        id: lines
        anchors.fill: parent
        anchors.margins: 12
        spacing: 4
        Text {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.bold: true
            color: AppTheme.colors.titleMedium
            text: card.support.title
        }
        Text {
            objectName: "diagnosticsMode"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: AppTheme.colors.bodyMedium
            text: card.support.modeLine
        }
        Text {
            objectName: "diagnosticsRoute"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: AppTheme.colors.bodyMedium
            text: card.support.routeLine
        }
        Text {
            objectName: "diagnosticsPath"
            Layout.fillWidth: true
            visible: text.length > 0
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: card.support.relayRoute ? AppTheme.colors.primary : AppTheme.colors.bodyMedium
            text: card.support.pathLine
        }
    }
}
