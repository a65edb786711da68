import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Settings

// Network counters, the speech model, the data switches and the media cache.
Page {
    id: page
    objectName: "dataAndStorageSettingsScreen"

    readonly property DataAndStorageViewModel model: DataAndStorageViewModel {}

    background: Rectangle { color: AppTheme.colors.screenBackground }
    header: SettingsPageHeader { page: page; title: qsTranslate("SettingsTexts", "Data and Storage") }
    Component.onCompleted: model.load(true)

    Connections {
        target: page.model
        function onNotice(text) { notice.show(text) }
    }
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive)
                page.model.load(false)
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: page.model.loading
        running: visible
    }
    Label {
        objectName: "dataAndStorageError"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: !page.model.loading && page.model.errorText.length > 0
        text: page.model.errorText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: 16
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        visible: !page.model.loading && page.model.errorText.length === 0

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 0

            Rectangle {
                objectName: "unencryptedWarning"
                Layout.fillWidth: true
                Layout.margins: 16
                radius: 12
                color: AppTheme.colors.errorContainer
                implicitHeight: warning.implicitHeight + 32
                RowLayout {
                    id: warning
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12
                    MaterialIcon {
                        Layout.alignment: Qt.AlignTop
                        text: "\ue002"
                        color: AppTheme.colors.onErrorContainer
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Label {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            font.bold: true
                            color: AppTheme.colors.onErrorContainer
                            text: qsTranslate("SettingsTexts", "Desktop local storage is not encrypted")
                        }
                        Label {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            color: AppTheme.colors.onErrorContainer
                            text: qsTranslate("SettingsTexts", "This desktop build keeps chat data and local caches without SQLCipher encryption at rest. Use OS disk encryption or a trusted device profile if you keep sensitive data here.")
                        }
                    }
                }
            }
            SettingsSection { title: qsTranslate("SettingsTexts", "Network usage") }
            SettingsRow {
                objectName: "uploadedMedia"
                title: qsTranslate("SettingsTexts", "Uploaded media")
                subtitle: page.model.uploadedText
            }
            SettingsRow {
                objectName: "downloadedMedia"
                title: qsTranslate("SettingsTexts", "Downloaded media")
                subtitle: page.model.downloadedText
            }
            SettingsRow {
                objectName: "resetUsage"
                enabled: !page.model.resetting
                title: qsTranslate("SettingsTexts", "Reset usage statistics")
                subtitle: qsTranslate("SettingsTexts", "Clears the local upload and download counters on this device.")
                onClicked: page.model.resetUsage()
            }
            SettingsDivider {}
            ItemDelegate {
                objectName: "transcriptionRow"
                Layout.fillWidth: true
                contentItem: RowLayout {
                    spacing: 16
                    MaterialIcon { text: "\ue048"; color: AppTheme.colors.primary }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: qsTranslate("SettingsTexts", "Local transcription")
                            font.pixelSize: 16
                            color: AppTheme.colors.bodyLarge
                        }
                        Label {
                            objectName: "transcriptionStatus"
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            font.pixelSize: 13
                            color: AppTheme.colors.bodyMedium
                            text: page.model.installing
                                  ? qsTranslate("SettingsTexts", "Downloading model: ") + page.model.installPercent + "%"
                                  : page.model.modelInstalled
                                    ? qsTranslate("SettingsTexts", "Russian small Zipformer int8 is installed")
                                    : qsTranslate("SettingsTexts", "Russian small Zipformer model is not installed. Download it to transcribe voice and video messages on this device.")
                        }
                    }
                    ProgressBar {
                        visible: page.model.installing
                        Layout.preferredWidth: 48
                        value: page.model.installProgress
                    }
                    MaterialIcon {
                        visible: !page.model.installing && page.model.modelInstalled
                        text: "\ue86c"
                        color: AppTheme.colors.primary
                    }
                    Button {
                        objectName: "installModel"
                        visible: !page.model.installing && !page.model.modelInstalled
                        flat: true
                        text: qsTranslate("SettingsTexts", "Download")
                        onClicked: page.model.installModel()
                    }
                }
            }
            SettingsDivider {}
            SettingsSection {
                title: qsTranslate("SettingsTexts", "Auto-download")
                subtitle: qsTranslate("SettingsTexts", "Choose which media the app may fetch automatically in chat.")
            }
            SettingsSwitchRow {
                objectName: "autoDownloadPhotos"
                title: qsTranslate("SettingsTexts", "Photos in chats")
                subtitle: qsTranslate("SettingsTexts", "When off, chat photos stay as tap-to-download placeholders until you open them.")
                value: page.model.autoDownloadPhotos
                onRequested: (on) => page.model.setAutoDownloadPhotos(on)
            }
            SettingsSwitchRow {
                objectName: "linkPreviews"
                title: qsTranslate("SettingsTexts", "Link previews")
                subtitle: qsTranslate("SettingsTexts", "When off, messages keep plain URLs without preview cards.")
                value: page.model.linkPreviewsEnabled
                onRequested: (on) => page.model.setLinkPreviewsEnabled(on)
            }
            SettingsDivider {}
            SettingsSection { title: qsTranslate("SettingsTexts", "Local cache") }
            SettingsRow {
                objectName: "cacheSize"
                title: qsTranslate("SettingsTexts", "Cached media size")
                subtitle: page.model.cacheSizeText
            }
            SettingsRow {
                objectName: "cacheItems"
                title: qsTranslate("SettingsTexts", "Cached media items")
                subtitle: String(page.model.cacheFileCount)
            }
            SettingsRow {
                objectName: "clearCache"
                enabled: !page.model.clearing
                iconText: "\ue16c"
                accent: AppTheme.colors.error
                titleColor: AppTheme.colors.error
                title: qsTranslate("SettingsTexts", "Clear media cache")
                subtitle: qsTranslate("SettingsTexts", "Removes downloaded media files from local cache. Pending outbox files are kept.")
                onClicked: page.model.clearCache()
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
