import QtQuick
import Talvo

// A place for a view that another part of the program registers by name (ViewRegistry), built
// with the given properties and built again when they change; a placeholder while none is there.
Item {
    id: slot

    property string viewName
    property var viewProperties: ({})
    property string placeholderIcon
    property string placeholderTitle
    property bool placeholderShown: true
    readonly property bool registered: ViewRegistry.has(viewName)
    readonly property Item view: loader.item

    implicitWidth: loader.implicitWidth
    implicitHeight: loader.implicitHeight

    function reload() {
        if (registered)
            loader.setSource(ViewRegistry.url(viewName), viewProperties)
        else
            loader.sourceComponent = placeholderShown ? placeholder : null
    }

    onViewPropertiesChanged: reload()
    Component.onCompleted: reload()

    Loader {
        id: loader
        anchors.fill: parent
    }
    Component {
        id: placeholder
        FeaturePlaceholder {
            icon: slot.placeholderIcon
            title: slot.placeholderTitle
            message: AppLocalizations.featureUnavailable
        }
    }
}
