import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo

// What the window shows without a signed-in account: the registration mode's view, with the ways in.
Rectangle {
    id: screen
    objectName: "onboardingScreen"

    required property AppShellViewModel shell
    property int entryReason: AppShellViewModel.None
    property string entryMessage

    readonly property OnboardingViewModel model: OnboardingViewModel {
        shell: screen.shell
        entryReason: screen.entryReason
        entryMessage: screen.entryMessage
    }
    readonly property OnboardingViewModel viewModel: model

    color: AppTheme.colors.screenBackground
    Component.onCompleted: {
        model.start()
        views.replace(viewFor(model.view))
    }

    function viewFor(view) {
        switch (view) {
        case OnboardingViewModel.Loading: return loadingView
        case OnboardingViewModel.Error: return errorView
        case OnboardingViewModel.SessionLost: return sessionLostView
        case OnboardingViewModel.Closed: return closedView
        default: return openView
        }
    }
    function openLinkDevice() { AppNavigator.open("LinkDeviceScreen", { shell: screen.shell }) }
    function openRecovery() { AppNavigator.open("RecoveryScreen", { shell: screen.shell }) }

    Connections {
        target: screen.model
        property int shownView: -1
        function onChanged() {
            if (shownView !== screen.model.view) {
                shownView = screen.model.view
                views.replace(screen.viewFor(shownView))
            }
        }
    }

    StackView {
        id: views
        objectName: "onboardingViews"
        anchors.fill: parent
        replaceEnter: Transition { OpacityAnimator { from: 0; to: 1; duration: 220 } }
        replaceExit: Transition { OpacityAnimator { from: 1; to: 0; duration: 220 } }
    }

    Component {
        id: loadingView
        LoadingView {
            objectName: "onboardingLoading"
            title: AppLocalizations.onboardingTitle
            subtitle: AppLocalizations.connecting
        }
    }
    Component {
        id: errorView
        StateCard {
            objectName: "onboardingErrorView"
            title: AppLocalizations.onboardingTitle
            subtitle: AppLocalizations.onboardingDefaultNote
            errorText: screen.model.errorText
            Button {
                objectName: "onboardingRetry"
                Layout.fillWidth: true
                highlighted: true
                text: AppLocalizations.retry
                onClicked: screen.model.retry()
            }
        }
    }
    Component {
        id: openView
        StateCard {
            objectName: "onboardingOpenView"
            title: AppLocalizations.onboardingTitle
            subtitle: AppLocalizations.onboardingOpenSubtitle
            errorText: screen.model.errorText
            Button {
                objectName: "onboardingCreate"
                Layout.fillWidth: true
                highlighted: true
                enabled: !screen.model.busy
                text: screen.model.busy ? AppLocalizations.connecting : AppLocalizations.createAccount
                onClicked: screen.model.createAccount()
            }
            Button {
                Layout.fillWidth: true
                enabled: !screen.model.busy
                text: AppLocalizations.linkDevice
                onClicked: screen.openLinkDevice()
            }
            Button {
                Layout.fillWidth: true
                flat: true
                enabled: !screen.model.busy
                text: AppLocalizations.restoreAccount
                onClicked: screen.openRecovery()
            }
        }
    }
    Component {
        id: closedView
        StateCard {
            objectName: "onboardingClosedView"
            title: AppLocalizations.onboardingClosedTitle
            subtitle: AppLocalizations.onboardingClosedSubtitle
            errorText: screen.model.errorText
            TextField {
                id: pinField
                objectName: "onboardingPinField"
                Layout.fillWidth: true
                placeholderText: AppLocalizations.invitePinLabel
                enabled: !screen.model.busy
                inputMethodHints: Qt.ImhPreferNumbers
                validator: RegularExpressionValidator { regularExpression: /[0-9 -]*/ }
                text: screen.model.invitePin
                onTextEdited: screen.model.invitePin = text
                onAccepted: screen.model.createAccount()
                Component.onCompleted: forceActiveFocus()
            }
            Button {
                objectName: "onboardingContinuePin"
                Layout.fillWidth: true
                highlighted: true
                enabled: !screen.model.busy
                text: screen.model.busy ? AppLocalizations.connecting : AppLocalizations.continueWithPin
                onClicked: screen.model.createAccount()
            }
            Button {
                Layout.fillWidth: true
                enabled: !screen.model.busy
                text: AppLocalizations.linkDevice
                onClicked: screen.openLinkDevice()
            }
            Button {
                Layout.fillWidth: true
                flat: true
                enabled: !screen.model.busy
                text: AppLocalizations.restoreAccount
                onClicked: screen.openRecovery()
            }
        }
    }
    Component {
        id: sessionLostView
        StateCard {
            objectName: "onboardingSessionLostView"
            title: AppLocalizations.sessionEndedTitle
            subtitle: AppLocalizations.sessionEndedSubtitle
            note: AppLocalizations.sessionEndedNote
            errorText: screen.model.errorText
            Button {
                Layout.fillWidth: true
                highlighted: true
                enabled: !screen.model.busy
                text: AppLocalizations.linkDevice
                onClicked: screen.openLinkDevice()
            }
            Button {
                Layout.fillWidth: true
                enabled: !screen.model.busy
                text: AppLocalizations.restoreAccount
                onClicked: screen.openRecovery()
            }
            Button {
                objectName: "onboardingSessionLostAction"
                Layout.fillWidth: true
                flat: true
                enabled: !screen.model.busy
                text: screen.model.registrationClosed ? AppLocalizations.continueWithPin : AppLocalizations.createAccount
                onClicked: screen.model.registrationClosed ? screen.model.focusInvitePin() : screen.model.createAccount()
            }
        }
    }
}
