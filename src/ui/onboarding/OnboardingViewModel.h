#pragma once

#include "protocol/ServerRegistrationMode.h"
#include "ui/onboarding/OnboardingSupport.h"
#include "ui/shell/AppShellViewModel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class AuthService;

// What the window shows while no account is signed in: it reads the server's registration mode,
// creates an account (at once on an open server, with an invite PIN on a closed one) and hands the
// login with its open connection to the shell. Linking and recovery open as pages of their own.
//
// Lives on the interface thread. A result that arrives after the screen went is dropped and its
// connection closed without a goodbye; one account creation runs at a time.
class OnboardingViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The shell that takes the finished login over.
    Q_PROPERTY(AppShellViewModel *shell READ shell WRITE setShell NOTIFY changed)
    // Why onboarding opens; the session-ended view shows for SessionLost.
    Q_PROPERTY(AppShellViewModel::EntryReason entryReason READ entryReason WRITE setEntryReason NOTIFY changed)
    // The first error text, as the shell explains the entry ("Device revoked.").
    Q_PROPERTY(QString entryMessage READ entryMessage WRITE setEntryMessage NOTIFY changed)
    // Which of the five views shows now.
    Q_PROPERTY(View view READ view NOTIFY changed)
    // An account creation is in flight: every action is disabled.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The error card's text; empty for none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // Whether the server wants an invite PIN (the session-ended view offers "Continue with PIN").
    Q_PROPERTY(bool registrationClosed READ registrationClosed NOTIFY changed)
    // The PIN field; only digits, blanks and hyphens stay.
    Q_PROPERTY(QString invitePin READ invitePin WRITE setInvitePin NOTIFY changed)

public:
    enum class View { Loading, Error, SessionLost, Closed, Open };
    Q_ENUM(View)

    explicit OnboardingViewModel(QObject *parent = nullptr);
    ~OnboardingViewModel() override;

    AppShellViewModel *shell() const { return _shell; }
    void setShell(AppShellViewModel *shell);
    AppShellViewModel::EntryReason entryReason() const { return _entryReason; }
    void setEntryReason(AppShellViewModel::EntryReason reason);
    QString entryMessage() const { return _entryMessage; }
    void setEntryMessage(const QString &message);
    View view() const;
    bool busy() const { return _busy; }
    QString errorText() const { return _errorText; }
    bool registrationClosed() const { return _mode == ServerRegistrationMode::closed; }
    QString invitePin() const { return _invitePin; }
    void setInvitePin(const QString &typed);
    QString deviceLabel() const { return _deviceLabel; }

    // Tests hand the login somewhere else than a shell.
    void setSessionReady(Onboarding::SessionReady ready) { _sessionReady = std::move(ready); }

    // The first preparation, keeping the entry message as the error text.
    Q_INVOKABLE void start();
    // "Retry": reads the registration mode again.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void createAccount();
    // "Continue with PIN" of the session-ended view: on to the invite PIN view.
    Q_INVOKABLE void focusInvitePin();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> _prepare(bool keepEntryMessage);
    QCoro::Task<> _createAccount(std::optional<QString> pin);
    Onboarding::SessionReady _ready() const;

    QPointer<AppShellViewModel> _shell;
    Onboarding::SessionReady _sessionReady;
    AppShellViewModel::EntryReason _entryReason = AppShellViewModel::EntryReason::None;
    QString _entryMessage;
    QString _invitePin;
    QString _deviceLabel;
    std::optional<ServerRegistrationMode> _mode;
    bool _loading = true;
    bool _busy = false;
    bool _noticeDismissed = false;
    QString _errorText;
};
