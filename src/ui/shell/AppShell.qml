import QtQuick
import QtQuick.Controls
import Talvo

// The main window's home view: the bootstrap view, onboarding or the home screen, as the shell's
// view-model says.
Item {
    id: appShell

    readonly property AppShellViewModel model: AppShellViewModel {}
    readonly property bool bootstrapShown: model.view !== AppShellViewModel.Onboarding
                                           && model.view !== AppShellViewModel.Home

    Component.onCompleted: model.start()

    Loader {
        anchors.fill: parent
        active: appShell.bootstrapShown
        sourceComponent: BootstrapScreen {
            objectName: "bootstrapScreen"
            message: appShell.model.statusText
            retryVisible: appShell.model.retryVisible
            onRetryClicked: appShell.model.retry()
        }
    }

    // Onboarding comes from its own part of the program; until it is there, a placeholder.
    Loader {
        objectName: "onboardingSlot"
        anchors.fill: parent
        active: appShell.model.view === AppShellViewModel.Onboarding
        sourceComponent: ViewRegistry.has("OnboardingScreen") ? registeredOnboarding : missingOnboarding
    }
    Component {
        id: registeredOnboarding
        Loader {
            Component.onCompleted: setSource(ViewRegistry.url("OnboardingScreen"), {
                shell: appShell.model,
                entryReason: appShell.model.entryReason,
                entryMessage: appShell.model.entryMessage
            })
        }
    }
    Component {
        id: missingOnboarding
        FeaturePlaceholder {
            icon: "\ue7fd"
            title: appShell.model.entryMessage
            message: AppLocalizations.featureUnavailable
        }
    }

    Loader {
        objectName: "homeSlot"
        anchors.fill: parent
        active: appShell.model.view === AppShellViewModel.Home && appShell.model.chat !== null
        sourceComponent: HomeScreen {
            chat: appShell.model.chat
            shell: appShell.model
        }
    }
}
