import QtQuick
import Talvo

// A place for a view that another part of the program registers by name (ViewRegistry), built
// with the given properties while the slot is active and built again when they change; a
// placeholder while none is registered.
Item {
    id: slot

    property bool active: true
    property string viewName
    property var viewProperties: ({})
    property string placeholderIcon
    property string placeholderTitle
    property bool placeholderShown: true
    readonly property bool registered: ViewRegistry.has(viewName)

    implicitWidth: registered ? loader.implicitWidth : 0
    implicitHeight: registered ? loader.implicitHeight : 0

    function reload() {
        if (active && registered)
            loader.setSource(ViewRegistry.url(viewName), viewProperties)
        else
            loader.source = ""
    }

    onViewPropertiesChanged: reload()
    onActiveChanged: reload()
    Component.onCompleted: reload()

    Loader {
        id: loader
        anchors.fill: parent
    }
    FeaturePlaceholder {
        anchors.fill: parent
        visible: slot.active && !slot.registered && slot.placeholderShown
        icon: slot.placeholderIcon
        title: slot.placeholderTitle
        message: AppLocalizations.featureUnavailable
    }
}
