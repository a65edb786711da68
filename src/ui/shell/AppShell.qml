import QtQuick
import QtQuick.Controls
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
    readonly property bool homeShown: model.view === AppShellViewModel.Home

    Component.onCompleted: model.start()
    // The page stack's back gesture (Alt+Left, the Back key) goes to the home screen's tabs.
    function goBack() {
        if (home.item)
            home.item.goBack()
    }
    // The pages of a session go with it: once it ends (logged out, deleted, or ended by the
    // server), the window shows the shell's own view, not a page of the session that was.
    onHomeShownChanged: if (!homeShown && StackView.view) StackView.view.pop(null, StackView.Immediate)

    // Each view binds to the shell's model itself: its bindings go with it when its Loader lets
    // it go, so none outlives it or writes a stale value into it on the way out.
    Loader {
        id: bootstrap
        anchors.fill: parent
        active: appShell.bootstrapShown
        sourceComponent: BootstrapScreen {
            message: appShell.model.statusText
            retryVisible: appShell.model.retryVisible
            onRetryClicked: appShell.model.retry()
        }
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
        // A new chat service reaches the screen, which binds its tabs to it again.
        sourceComponent: HomeScreen {
            chat: appShell.model.chat
            shell: appShell.model
        }
    }
}
