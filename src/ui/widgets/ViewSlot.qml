import QtQuick
import Talvo

// A place for a view that another part of the program registers by name (ViewRegistry), built
// with the given properties while the slot is active and built again when one of them changes; a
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

    // What the shown view was built with. The properties' object is made anew whenever a model it
    // reads announces a change, mostly of something else: the view is rebuilt (losing what the
    // person typed and the work it has under way) only when a value it was given differs.
    property var _builtWith: null

    // A list or a value type read from a model's property compares equal to every other read of
    // that property, whatever it holds by then: only plain values and objects count as unchanged.
    function _sameValue(a, b) {
        return a === b && (a === null || typeof a !== "object" || "objectName" in a)
    }

    function _sameProperties(a, b) {
        if (!a || !b)
            return false
        const keys = Object.keys(a)
        if (keys.length !== Object.keys(b).length)
            return false
        return keys.every(key => b.hasOwnProperty(key) && _sameValue(a[key], b[key]))
    }

    function reload() {
        if (active && registered) {
            _builtWith = viewProperties
            loader.setSource(ViewRegistry.url(viewName), viewProperties)
        } else {
            _builtWith = null
            loader.source = ""
        }
    }

    onViewPropertiesChanged: if (!_sameProperties(viewProperties, _builtWith)) reload()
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
