import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Talvo

// The root of the interface: one window with the theme and texts of the run, whose page stack
// starts with the home view (the application shell, or a remote desktop viewer window's shell).
ApplicationWindow {
    id: window

    // The home view's file and its initial properties.
    property url homeView: "qrc:/Talvo/shell/AppShell.qml"
    property var homeProperties: ({})

    width: 1100
    height: 720
    minimumWidth: 480
    minimumHeight: 360
    visible: true
    title: AppLocalizations.appTitle
    color: AppTheme.colors.screenBackground

    Material.theme: AppTheme.dark ? Material.Dark : Material.Light
    Material.primary: AppTheme.colors.primary
    Material.accent: AppTheme.colors.primary
    Material.background: AppTheme.colors.screenBackground
    Material.foreground: AppTheme.colors.bodyLarge

    Behavior on color { ColorAnimation { duration: 200 } }

    Component {
        id: missingHomeView
        FeaturePlaceholder {
            icon: "\ue8b8"
            title: AppLocalizations.appTitle
            message: AppLocalizations.featureUnavailable
        }
    }

    // Over the pages and the dialogs alike.
    FocusRing {
        id: focusRing
        parent: Overlay.overlay
    }

    // A menu, sheet or dialog gives the keyboard back to what opened it as a plain focus change, which
    // leaves a button opened from the keyboard without its ring: the keyboard would be nowhere to see.
    // What had the ring when the keyboard went into one shows it again when the keyboard comes back.
    property Item ringHolder: null
    property bool keyboardInPopup: false

    function insidePopup(item) {
        for (let p = item; p; p = p.parent) {
            if (p === focusRing.parent)
                return true
        }
        return false
    }
    onActiveFocusItemChanged: {
        const item = activeFocusItem
        // The window's root holds it for a moment between a popup and what gets it back.
        if (!item || !item.parent)
            return
        const inPopup = insidePopup(item)
        if (!inPopup && keyboardInPopup && item === ringHolder && item.visualFocus === false && "focusReason" in item) {
            // It has the keyboard already: only the way it came to it changes.
            item.focusReason = Qt.TabFocusReason
        } else if (!inPopup) {
            ringHolder = item.visualFocus === true ? item : null
        }
        keyboardInPopup = inPopup
    }
    Connections {
        target: window.activeFocusItem
        ignoreUnknownSignals: true
        function onVisualFocusChanged() {
            const item = window.activeFocusItem
            if (item && item.visualFocus === true && !window.insidePopup(item))
                window.ringHolder = item
        }
    }
    ModalScrim {}

    AppStackView {
        id: stack
        objectName: "rootStack"
        anchors.fill: parent

        Component.onCompleted: {
            AppNavigator.attach(stack)
            if (String(window.homeView) === "")
                push(missingHomeView)
            else
                pushPage(window.homeView, window.homeProperties)
        }
    }
}
