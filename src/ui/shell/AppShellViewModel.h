#pragma once

#include "chat/ActiveCallSession.h"
#include "platform/Subscription.h"
#include "platform/TimerHandle.h"
#include "protocol/AccountSession.h"
#include "protocol/TalvoProtocolClient.h"
#include "protocol/TalvoProtocolException.h"
#include "account/AuthService.h"
#include "account/AuthenticatedClientSession.h"
#include "ui/shell/ChatSessionHandle.h"
#include "ui/shell/ShellDependencies.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QScopeGuard>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ChatService;
class SessionKeeper;
struct RegistrationInvite;

// The application shell: the account's life in the process. It restores the saved login (signing
// in again, opening or repairing the profile's database), runs the chat bootstrap that builds the
// chat service, takes over a login from onboarding or automation, ends a session the server no
// longer accepts, logs out, rings for incoming calls anywhere, and asks the chat service to sync
// again when the application becomes active. `view` says what the window shows.
//
// Lives on the interface thread. Every session change raises the bootstrap generation; a step
// that finds its generation outdated after a wait disposes what it built and drops its result,
// and a step that finds the shell gone stops. All waits use Clock.
class AppShellViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // What the shell shows now.
    Q_PROPERTY(View view READ view NOTIFY changed)
    // The bootstrap view's text: restoring, connecting, or the failure.
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    // Whether the bootstrap view offers "Retry" (else it shows progress).
    Q_PROPERTY(bool retryVisible READ retryVisible NOTIFY changed)
    // Why onboarding opens: none, or the end of a session.
    Q_PROPERTY(EntryReason entryReason READ entryReason NOTIFY changed)
    // What onboarding says about it ("Device revoked." or empty).
    Q_PROPERTY(QString entryMessage READ entryMessage NOTIFY changed)
    // The running chat service, or null.
    Q_PROPERTY(ChatSessionHandle *chat READ chatHandle NOTIFY changed)

public:
    enum class View { Restoring, RestoreFailed, Onboarding, Connecting, BootstrapFailed, Home };
    Q_ENUM(View)
    enum class EntryReason { None, SessionLost };
    Q_ENUM(EntryReason)

    static constexpr int maxRestoreAttempts = 3;
    static constexpr std::chrono::milliseconds bootstrapRetryDelay{2000};

    explicit AppShellViewModel(QObject *parent = nullptr);
    ~AppShellViewModel() override;

    View view() const;
    QString statusText() const;
    bool retryVisible() const;
    EntryReason entryReason() const { return _entryReason; }
    QString entryMessage() const;
    ChatSessionHandle *chatHandle() const { return _chatHandle; }
    std::shared_ptr<ChatService> chat() const { return _chat; }
    std::optional<AccountSession> session() const;
    quint64 generation() const { return _generation; }
    bool retryPending() const { return _retryTimer != nullptr; }

    // Starts restoring the saved login; once.
    Q_INVOKABLE void start();
    // "Retry" of the bootstrap view.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void logOut();
    // The application became active ("resumed") or not.
    Q_INVOKABLE void setApplicationActive(bool active);

    // A login onboarding or automation produced, with the connection it signed in on, if any.
    // Throws what failed before the chat bootstrap started (the connection is closed then).
    QCoro::Task<> acceptSession(AccountSession session, std::shared_ptr<TalvoProtocolClient> bootstrapClient = nullptr);
    QCoro::Task<> logOutAsync();
    QCoro::Task<> executeOblivion();
    QCoro::Task<RegistrationInvite> createInvite();
    // Shuts down in order, the chat service disposed and the database closed, keeping the saved
    // login and the local data, then ends the program with the code (an update being installed).
    QCoro::Task<> shutDownAsync(int exitCode);
    // Approves another device's link code with the held login and keeps the login it leaves.
    QCoro::Task<> approveLinkCode(QString typedCode);
    // The secret values of the held login, for crash reports to leave out.
    QStringList secrets() const;

Q_SIGNALS:
    void changed();

private:
    // Counts an end the person asked for until the returned guard goes.
    QScopeGuard<std::function<void()>> endOnRequest();
    struct ShellError
    {
        bool serverUnavailable = false;
        QString text;
    };

    QCoro::Task<> _restoreSavedSession();
    static QCoro::Task<> _removeLeftoverRecoveryKits();
    QCoro::Task<> _handleMissingStoredSession();
    static QCoro::Task<> _openOrRepairLocalDatabase(QString key);
    // The database opened (or repaired) and the own avatar made the account's.
    static QCoro::Task<> _prepareLocalData(AccountSession session);
    void _enterSignedIn(std::shared_ptr<TalvoProtocolClient> client);
    void _enterOnboarding(EntryReason reason, bool deviceRevoked);
    void _enterRestoreFailed(const std::exception_ptr &error);
    void _beginChatBootstrap(quint64 generation, std::shared_ptr<TalvoProtocolClient> initialClient);
    QCoro::Task<> _bootstrapChatInBackground(quint64 generation, std::shared_ptr<TalvoProtocolClient> client);
    QCoro::Task<> _installChatService(std::shared_ptr<TalvoProtocolClient> client, quint64 generation,
                                      AccountSession session);
    void _scheduleChatBootstrapRetry(quint64 generation);
    QCoro::Task<> _clearInvalidStoredSession(std::optional<TalvoProtocolException> error);
    // Steps shared by an ended session and a log-out: a new generation, the service disposed, the
    // saved login, the local data and the own avatar wiped.
    QCoro::Task<> _endSession();
    QCoro::Task<> _updateSession(AccountSession session);
    void _bindGlobalCallState(const std::shared_ptr<ChatService> &chat);
    void _handleGlobalCallState(const std::optional<ActiveCallSession> &call);
    QCoro::Task<std::shared_ptr<DesktopAutomationController>> _ensureRuntimeAutomationController();
    void _setChat(std::shared_ptr<ChatService> chat, const AccountSession &session);
    void _showError(const std::exception_ptr &error);
    // "host:port" of the server the login belongs to, else of the configured one.
    QString _serverName() const;

    static QCoro::Task<> _sessionInvalidated(QPointer<AppShellViewModel> self,
                                             std::optional<TalvoProtocolException> error);
    static QCoro::Task<> _sessionUpdated(QPointer<AppShellViewModel> self, AuthService::SessionRefreshed save,
                                         AccountSession session);

    const ShellDependencies _dependencies;
    std::shared_ptr<SessionKeeper> _keeper;
    std::shared_ptr<DesktopAutomationController> _environmentAutomation;
    std::shared_ptr<DesktopAutomationController> _runtimeAutomation;
    bool _runtimeAutomationLookedUp = false;

    bool _started = false;
    bool _signedIn = false;
    bool _loading = true;
    std::optional<ShellError> _error;
    EntryReason _entryReason = EntryReason::None;
    bool _deviceRevoked = false;
    quint64 _generation = 0;
    // How many ends the person asked for (logging out, deleting the account) are under way: the
    // server's ending of the session they bring about is no news to show.
    int _endsOnRequest = 0;
    std::shared_ptr<ChatService> _chat;
    ChatSessionHandle *_chatHandle = nullptr;
    std::unique_ptr<TimerHandle> _retryTimer;
    // When the user last asked for a new try of the chat bootstrap, until that try ends.
    std::optional<qint64> _retryAskedAtMs;
    Subscription _callState;
    std::optional<QString> _lastRungCallId;
};
