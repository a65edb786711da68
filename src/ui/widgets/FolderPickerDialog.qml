import QtQuick
import QtQuick.Dialogs

// FilePicker's folder dialog, in a file of its own so that the picker can tell whether it loads.
FolderDialog {}
