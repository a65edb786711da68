import QtQuick
import QtQuick.Dialogs

// FilePicker's file dialog, in a file of its own so that the picker can tell whether it loads.
FileDialog {
    property bool saving: false

    fileMode: saving ? FileDialog.SaveFile : FileDialog.OpenFile
    // Qt's own dialog says "Open" on its accept button whatever it does.
    acceptLabel: saving ? qsTranslate("FilePicker", "Save") : ""
}
