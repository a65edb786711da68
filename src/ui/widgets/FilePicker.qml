import QtQuick
import Talvo
import Talvo.Widgets

// The system's dialog for opening or saving one file, or choosing a folder. The dialog is made
// when first opened, from a file of its own: where that cannot load on this machine (its module,
// or the folder model of Qt's own dialog, which stands in without a native one), the picker shows
// a notice, logs why and answers as cancelled, where a dialog declared on the page would have
// taken the page down or ended the program on opening.
Item {
    id: picker

    property bool saving: false
    property bool folder: false
    property var nameFilters: []
    // The file the dialog starts on (a save's suggested name).
    property url currentFile
    // What was chosen, once accepted.
    readonly property url selectedFile: held.dialog && !picker.folder ? held.dialog.selectedFile : ""
    readonly property url selectedFolder: held.dialog && picker.folder ? held.dialog.selectedFolder : ""
    readonly property bool shown: held.dialog !== null && held.dialog.visible
    // The dialog once made; null before and where it cannot be.
    readonly property QtObject dialog: held.dialog
    signal accepted()
    signal rejected()

    // Takes no room where it is declared; its notice shows over the window.
    visible: false

    function open() {
        if (!held.dialog) {
            const file = Qt.resolvedUrl(picker.folder ? "FolderPickerDialog.qml" : "FilePickerDialog.qml")
            if (picker.problemWith(file) !== "") {
                notice.show(AppLocalizations.viewUnavailable)
                picker.rejected()
                return
            }
            const made = Qt.createComponent(file).createObject(picker, picker.folder ? {} : { saving: picker.saving })
            made.accepted.connect(picker.accepted)
            made.rejected.connect(picker.rejected)
            held.dialog = made
        }
        if (!picker.folder) {
            held.dialog.nameFilters = picker.nameFilters
            if (picker.currentFile.toString() !== "")
                held.dialog.currentFile = picker.currentFile
        }
        held.dialog.open()
    }
    // Why the dialog cannot open; empty when it can. Without a native dialog Qt 6.4 opens its own,
    // from Qt's own file, and ends the program where that does not load: that file is checked too,
    // once the picker's own has loaded Qt's dialogs with it (where Qt keeps it elsewhere, there is
    // nothing to check).
    function problemWith(file) {
        const own = ViewFileCheck.problem(file)
        if (own !== "")
            return own
        const qtOwn = "qrc:/qt-project.org/imports/QtQuick/Dialogs/quickimpl/qml/"
                      + (picker.folder ? "FolderDialog.qml" : "FileDialog.qml")
        return ViewFileCheck.exists(qtOwn) ? ViewFileCheck.problem(qtOwn) : ""
    }
    function close() {
        if (held.dialog)
            held.dialog.close()
    }

    QtObject {
        id: held
        property QtObject dialog: null
    }
    FloatingNotice {
        id: notice
        objectName: "filePickerNotice"
        parent: picker.Window.window ? picker.Window.window.contentItem : picker
        z: 100
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        anchors.bottom: parent ? parent.bottom : undefined
        anchors.bottomMargin: 88
    }
}
