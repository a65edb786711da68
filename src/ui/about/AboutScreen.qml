import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.About

// This build's identity and its updates: check, download, and install only once the download is
// verified and the user agreed.
Page {
    id: page
    objectName: "aboutScreen"

    property AppShellViewModel shell: null
    readonly property AboutViewModel model: AboutViewModel { shell: page.shell }

    component InfoRow: RowLayout {
        property alias title: titleLabel.text
        property alias value: valueLabel.text
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 6
        Layout.bottomMargin: 6
        Label {
            id: titleLabel
            Layout.fillWidth: true
            font.pixelSize: 16
            color: AppTheme.colors.bodyLarge
        }
        Label {
            id: valueLabel
            font.pixelSize: 16
            color: AppTheme.colors.bodyMedium
        }
    }

    background: Rectangle { color: AppTheme.colors.screenBackground }
    header: ToolBar {
        Material.background: AppTheme.colors.titleBar
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "back_aboutScreen"
                visible: page.StackView.view !== null
                font.family: "Material Icons"
                text: "\ue5c4"
                Material.foreground: AppTheme.colors.onTitleBar
                onClicked: page.StackView.view.pop()
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                text: qsTranslate("AboutTexts", "About")
                elide: Text.ElideRight
                font.pixelSize: 20
                color: AppTheme.colors.onTitleBar
            }
        }
    }
    Component.onCompleted: model.refresh(false)

    Connections {
        target: page.model
        function onNotice(text) { notice.show(text) }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 16
                MaterialIcon { text: "\ue88e"; color: AppTheme.colors.primary }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: "talvo"
                        font.pixelSize: 18
                        font.weight: Font.Medium
                        color: AppTheme.colors.bodyLarge
                    }
                    Label {
                        text: qsTranslate("AboutTexts", "Version")
                        font.pixelSize: 13
                        color: AppTheme.colors.bodyMedium
                    }
                }
                Label {
                    objectName: "aboutVersion"
                    text: page.model.versionText
                    font.pixelSize: 16
                    color: AppTheme.colors.bodyLarge
                }
            }
            InfoRow { title: qsTranslate("AboutTexts", "Channel"); value: page.model.channelText }
            InfoRow { title: qsTranslate("AboutTexts", "Protocol"); value: page.model.protocolText }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                implicitHeight: 1
                color: AppTheme.colors.divider
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                text: qsTranslate("AboutTexts", "Updates")
                font.pixelSize: 16
                font.weight: Font.Medium
                color: AppTheme.colors.bodyLarge
            }
            Label {
                objectName: "updateStatus"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 4
                text: page.model.statusText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: AppTheme.colors.bodyMedium
            }
            Flow {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 12
                Button {
                    objectName: "checkForUpdates"
                    highlighted: true
                    enabled: !page.model.checking
                    icon.source: ""
                    contentItem: RowLayout {
                        spacing: 8
                        BusyIndicator {
                            visible: page.model.checking
                            running: visible
                            implicitWidth: 20
                            implicitHeight: 20
                        }
                        MaterialIcon {
                            visible: !page.model.checking
                            text: "\ue5d5"
                            font.pixelSize: 20
                            color: AppTheme.colors.onPrimary
                        }
                        Label {
                            text: qsTranslate("AboutTexts", "Check for Updates")
                            color: AppTheme.colors.onPrimary
                            font.pixelSize: 14
                            font.weight: Font.Medium
                        }
                    }
                    onClicked: page.model.refresh(true)
                }
                Button {
                    objectName: "downloadUpdate"
                    visible: page.model.downloadOffered
                    flat: true
                    contentItem: RowLayout {
                        spacing: 8
                        MaterialIcon { text: "\uf090"; font.pixelSize: 20; color: AppTheme.colors.primary }
                        Label {
                            text: qsTranslate("AboutTexts", "Download Update")
                            color: AppTheme.colors.primary
                            font.pixelSize: 14
                            font.weight: Font.Medium
                        }
                    }
                    background: Rectangle {
                        implicitHeight: 40
                        radius: 20
                        color: "transparent"
                        border.width: 1
                        border.color: AppTheme.colors.divider
                    }
                    onClicked: page.model.download()
                }
            }
            ColumnLayout {
                visible: page.model.downloading
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                ProgressBar {
                    objectName: "downloadProgress"
                    Layout.fillWidth: true
                    value: page.model.progress
                }
                Label {
                    objectName: "downloadPercent"
                    text: page.model.percentText
                    font.pixelSize: 13
                    color: AppTheme.colors.bodyMedium
                }
            }
            Label {
                objectName: "updateResult"
                visible: text.length > 0
                Layout.fillWidth: true
                Layout.margins: 16
                text: page.model.resultText
                font.pixelSize: 12
                color: AppTheme.colors.labelSmall
            }
        }
    }

    Dialog {
        id: installDialog
        objectName: "installUpdateDialog"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 400)
        modal: true
        visible: page.model.confirming
        closePolicy: Popup.NoAutoClose
        title: qsTranslate("AboutTexts", "Install update")
        background: Rectangle { radius: 4; color: installDialog.Material.dialogColor }
        Label {
            width: parent.width
            text: page.model.confirmText
            wrapMode: Text.Wrap
            color: AppTheme.colors.bodyLarge
        }
        footer: DialogButtonBox {
            Button {
                objectName: "installLater"
                flat: true
                text: qsTranslate("AboutTexts", "Later")
                onClicked: page.model.later()
            }
            Button {
                objectName: "installNow"
                flat: true
                text: qsTranslate("AboutTexts", "Install")
                onClicked: page.model.install()
            }
        }
    }

    FloatingNotice {
        id: notice
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
    }
}
