import QtQuick
import Talvo

// The main window's home view: the bootstrap view, onboarding or the home screen, as the shell's
// view-model says. Each is built only while it is shown.
Item {
    id: appShell
    objectName: "appShell"

    readonly property AppShellViewModel model: AppShellViewModel {}
    readonly property AppShellViewModel viewModel: model
    readonly property bool bootstrapShown: model.view !== AppShellViewModel.Onboarding
                                           && model.view !== AppShellViewModel.Home

    Component.onCompleted: model.start()

    Loader {
        id: bootstrap
        anchors.fill: parent
        active: appShell.bootstrapShown
        source: "qrc:/Talvo/shell/BootstrapScreen.qml"
    }
    Binding {
        target: bootstrap.item
        property: "message"
        value: appShell.model.statusText
        when: bootstrap.item !== null
    }
    Binding {
        target: bootstrap.item
        property: "retryVisible"
        value: appShell.model.retryVisible
        when: bootstrap.item !== null
    }
    Connections {
        target: bootstrap.item
        ignoreUnknownSignals: true
        function onRetryClicked() { appShell.model.retry() }
    }

    // Onboarding comes from its own part of the program; until it is there, a placeholder.
    ViewSlot {
        objectName: "onboardingSlot"
        anchors.fill: parent
        active: appShell.model.view === AppShellViewModel.Onboarding
        viewName: "OnboardingScreen"
        viewProperties: ({ shell: appShell.model, entryReason: appShell.model.entryReason,
                           entryMessage: appShell.model.entryMessage })
        placeholderIcon: "\ue7fd"
        placeholderTitle: appShell.model.entryMessage
    }

    Loader {
        id: home
        anchors.fill: parent
        active: appShell.model.view === AppShellViewModel.Home
        onActiveChanged: if (active) setSource("qrc:/Talvo/home/HomeScreen.qml", { chat: appShell.model.chat, shell: appShell.model })
    }
    // A new chat service reaches the screen, which binds its tabs to it again.
    Binding {
        target: home.item
        property: "chat"
        value: appShell.model.chat
        when: home.item !== null && appShell.model.chat !== null
    }
}
