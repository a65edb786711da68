import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo

// One onboarding view: a badge, the title, the subtitle, a note box, the error card when there is
// an error, and last the actions (the card's children).
ScrollView {
    id: card

    property string title
    property string subtitle
    property string note: AppLocalizations.onboardingDefaultNote
    property string errorText
    default property alias actions: actionColumn.data

    contentWidth: availableWidth

    ColumnLayout {
        width: Math.min(card.availableWidth - 48, 420)
        x: (card.availableWidth - width) / 2
        spacing: 16

        Item { implicitHeight: 24 }
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 88
            implicitHeight: 88
            radius: 44
            color: AppTheme.colors.secondaryContainer

            MaterialIcon {
                anchors.centerIn: parent
                text: "\ue0b7"
                size: 44
                color: AppTheme.colors.onSecondaryContainer
            }
        }
        Label {
            objectName: "stateCardTitle"
            Layout.fillWidth: true
            text: card.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 26
            font.bold: true
            color: AppTheme.colors.bodyLarge
        }
        Label {
            Layout.fillWidth: true
            text: card.subtitle
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: AppTheme.colors.bodyMedium
        }
        Rectangle {
            Layout.fillWidth: true
            radius: 12
            color: AppTheme.colors.surfaceContainerHighest
            implicitHeight: noteLabel.implicitHeight + 24

            Label {
                id: noteLabel
                anchors.fill: parent
                anchors.margins: 12
                text: card.note
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: AppTheme.colors.bodyMedium
            }
        }
        ErrorCard {
            objectName: "onboardingError"
            Layout.fillWidth: true
            visible: card.errorText.length > 0
            text: card.errorText
        }
        ColumnLayout {
            id: actionColumn
            Layout.fillWidth: true
            spacing: 8
        }
        Item { implicitHeight: 24 }
    }
}
