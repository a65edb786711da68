import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo

// A failure text beside an error icon, on the error container colour.
Rectangle {
    id: card

    property string text

    radius: 12
    color: AppTheme.colors.errorContainer
    implicitHeight: row.implicitHeight + 24

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        MaterialIcon {
            Layout.alignment: Qt.AlignTop
            text: "\ue000"
            size: 20
            color: AppTheme.colors.onErrorContainer
        }
        Label {
            objectName: "errorCardText"
            Layout.fillWidth: true
            text: card.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.colors.onErrorContainer
        }
    }
}
