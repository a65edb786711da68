import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo
import Talvo.Settings

// The own avatar's choice sheet at the bottom of the window: a photo, a gallery picture (both
// cropped before the upload) or removal. Each item closes the sheet first.
Drawer {
    id: sheet
    objectName: "ownAvatarSheet"

    required property OwnAvatarViewModel model
    signal notice(string text)

    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    modal: true

    Connections {
        target: sheet.model
        function onNotice(text) { sheet.notice(text) }
        function onCameraRequested() {
            const avatars = sheet.model
            AppNavigator.open("CameraCaptureScreen", { resultHandler: (copy) => avatars.cropRequested(copy) })
        }
        function onCropRequested(copy) {
            const avatars = sheet.model
            AppNavigator.open("AvatarCropScreen", { source: copy, ownsSource: true,
                                                    resultHandler: (path) => avatars.uploadCropped(path) })
        }
    }

    FilePicker {
        id: gallery
        nameFilters: [qsTranslate("SettingsTexts", "Images") + " (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"]
        onAccepted: sheet.model.pickedFromGallery(selectedFile)
    }

    ColumnLayout {
        width: parent.width
        spacing: 0
        SettingsRow {
            objectName: "takePhoto"
            iconText: "\ue412"
            title: qsTranslate("SettingsTexts", "Take Photo")
            onClicked: { sheet.close(); sheet.model.takePhoto() }
        }
        SettingsRow {
            objectName: "chooseFromGallery"
            iconText: "\ue3b6"
            title: qsTranslate("SettingsTexts", "Choose from Gallery")
            onClicked: { sheet.close(); gallery.open() }
        }
        SettingsRow {
            objectName: "removePhoto"
            visible: sheet.model.hasOwnAvatar
            iconText: "\ue872"
            accent: AppTheme.colors.error
            titleColor: AppTheme.colors.error
            title: qsTranslate("SettingsTexts", "Remove Photo")
            onClicked: { sheet.close(); sheet.model.remove() }
        }
    }
}
