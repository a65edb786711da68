import QtQuick
import QtQuick.Controls
import Talvo

// The main window's home view: the bootstrap view, onboarding or the home screen, as the shell's
// view-model says.
Item {
    id: shell

    readonly property AppShellViewModel model: AppShellViewModel {}
    readonly property bool bootstrapShown: model.view !== AppShellViewModel.Onboarding
                                           && model.view !== AppShellViewModel.Home

    Component.onCompleted: model.start()

    Loader {
        anchors.fill: parent
        active: shell.bootstrapShown
        sourceComponent: BootstrapScreen {
            objectName: "bootstrapScreen"
            message: shell.model.statusText
            retryVisible: shell.model.retryVisible
            onRetryClicked: shell.model.retry()
        }
    }

    // Onboarding comes from its own part of the program; until it is there, a placeholder.
    Loader {
        objectName: "onboardingSlot"
        anchors.fill: parent
        active: shell.model.view === AppShellViewModel.Onboarding
        sourceComponent: ViewRegistry.has("OnboardingScreen") ? registeredOnboarding : missingOnboarding
    }
    Component {
        id: registeredOnboarding
        Loader {
            Component.onCompleted: setSource(ViewRegistry.url("OnboardingScreen"), {
                shell: shell.model,
                entryReason: shell.model.entryReason,
                entryMessage: shell.model.entryMessage
            })
        }
    }
    Component {
        id: missingOnboarding
        FeaturePlaceholder {
            icon: "\ue7fd"
            title: shell.model.entryMessage
            message: AppLocalizations.featureUnavailable
        }
    }

    Loader {
        objectName: "homeSlot"
        anchors.fill: parent
        active: shell.model.view === AppShellViewModel.Home && shell.model.chat !== null
        sourceComponent: HomeScreen {
            chat: shell.model.chat
            shell: shell.model
        }
    }
}
