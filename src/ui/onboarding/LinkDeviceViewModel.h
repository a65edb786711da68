#pragma once

#include "account/PendingDeviceLink.h"
#include "platform/TimerHandle.h"
#include "ui/onboarding/OnboardingSupport.h"
#include "ui/shell/AppShellViewModel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>


// The page on which a device without a login joins an existing account: it asks for a short link
// code, counts its lifetime down every second and tries every 3 s to complete the link, which
// works once a signed-in device approved the code. The finished login goes to the shell with its
// open connection and the page asks to close.
//
// Lives on the interface thread; both timers run on Clock. One completion attempt runs at a time.
// After back() (or once the object is gone) an attempt still in flight completes, but its login is
// dropped and its connection closed without a goodbye.
class LinkDeviceViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The shell that takes the finished login over.
    Q_PROPERTY(AppShellViewModel *shell READ shell WRITE setShell NOTIFY changed)
    // A code request is in flight.
    Q_PROPERTY(bool requesting READ requesting NOTIFY changed)
    // A completion attempt is in flight ("Waiting for approval...").
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    // The code to show; empty while none is in force.
    Q_PROPERTY(QString linkCode READ linkCode NOTIFY changed)
    Q_PROPERTY(bool hasCode READ hasCode NOTIFY changed)
    // Lifetime left of the code, in seconds.
    Q_PROPERTY(int remainingSeconds READ remainingSeconds NOTIFY changed)
    // The lifetime left as minutes:seconds.
    Q_PROPERTY(QString expiryText READ expiryText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds countdownPeriod{1000};
    static constexpr std::chrono::milliseconds pollPeriod{3000};
    // The server's answer while the code waits for approval.
    static constexpr int approvalPending = 20;

    explicit LinkDeviceViewModel(QObject *parent = nullptr);
    ~LinkDeviceViewModel() override;

    AppShellViewModel *shell() const { return _shell; }
    void setShell(AppShellViewModel *shell);
    bool requesting() const { return _requesting; }
    bool checking() const { return _checking; }
    QString linkCode() const { return _pending ? _pending->linkCode : QString(); }
    bool hasCode() const { return _pending.has_value(); }
    int remainingSeconds() const { return _remainingSeconds; }
    QString expiryText() const { return Onboarding::formatTimer(_remainingSeconds); }
    QString errorText() const { return _errorText; }
    bool polling() const { return _poll != nullptr; }
    bool countingDown() const { return _countdown != nullptr; }

    void setSessionReady(Onboarding::SessionReady ready) { _sessionReady = std::move(ready); }

    // When the page is first shown, and "Request New Code".
    Q_INVOKABLE void requestCode();
    // "Back": no more attempts, and nothing signs in from now on.
    Q_INVOKABLE void back();

Q_SIGNALS:
    void changed();
    // The page is done: the user went back or the shell took the login.
    void closeRequested();

private:
    QCoro::Task<> _requestCode();
    QCoro::Task<> _checkApproval();
    void _startExpiryCountdown();
    void _startPolling();
    void _countdownTick();
    void _pollTick();
    void _stopTimers();
    bool _shown() const { return !_closed; }

    QPointer<AppShellViewModel> _shell;
    Onboarding::SessionReady _sessionReady;
    std::optional<PendingDeviceLink> _pending;
    bool _requesting = false;
    bool _checking = false;
    bool _closed = false;
    int _remainingSeconds = 0;
    QString _errorText;
    std::unique_ptr<TimerHandle> _countdown;
    std::unique_ptr<TimerHandle> _poll;
};
