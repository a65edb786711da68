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
        parent: Overlay.overlay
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
