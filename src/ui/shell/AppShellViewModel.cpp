/*
 * Carries an account from the saved login to a running chat service and back. A restored or
 * accepted login goes through _enterSignedIn, which raises the generation and starts a detached
 * bootstrap that builds and installs the service; a failure there either ends the session or
 * schedules another try. _endSession undoes this and wipes the local data. The coroutines can
 * outlive the shell, so they keep a QPointer to it and their own share of the keeper, and test the
 * pointer again after waiting. What the window shows follows from _loading, _signedIn, _error and
 * _chat alone.
 */
#include "ui/shell/AppShellViewModel.h"

#include "account/RecoveryKitService.h"
#include "account/SessionStore.h"
#include "chat/ChatService.h"
#include "chat/ConnectionFailures.h"
#include "db/LocalDatabase.h"
#include "db/LocalDatabaseOpener.h"
#include "db/MessageStore.h"
#include "media/LocalAvatarStore.h"
#include "media/SoundService.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/FileSystemException.h"
#include "platform/Log.h"
#include "platform/StateError.h"
#include "protocol/ServerDefaults.h"
#include "settings/StoragePaths.h"
#include "ui/crash/CrashReportingService.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/shell/AppNavigator.h"
#include "ui/shell/BootstrapErrors.h"
#include "ui/shell/ChatSessionHandle.h"
#include "ui/shell/QuietTeardown.h"
#include "ui/shell/SessionKeeper.h"

#include <QGuiApplication>

namespace {

using namespace std::chrono_literals;

// Compared with the goodbye reason of the error that ended a session; a match makes onboarding say
// that the device was revoked.
constexpr int deviceRevokedGoodbye = 3;

// Milliseconds as log text: a start at 1000 read at 1250 gives 250.
QString elapsedSince(qint64 startedMs)
{
    return QString::number(Clock::instance().nowMs() - startedMs);
}

void logBootstrapEvent(const QString &event, std::initializer_list<LogField> fields)
{
    qCInfo(logBootstrap).noquote() << logLine(event, fields);
}

void logBootstrapFailure(const QString &event, const std::exception_ptr &error)
{
    qCWarning(logBootstrap).noquote() << logLine(event, {{QStringLiteral("error"), describeException(error)}});
}

// Closing a connection that failed is best effort.
QCoro::Task<> closeQuietly(std::shared_ptr<TalvoProtocolClient> client, bool sendGoodbye)
{
    return QuietTeardown::closeConnection(std::move(client), sendGoodbye);
}

// Holds its own share of the service, which therefore lives until the sync ends even if the shell
// drops it meanwhile. It runs detached with nobody to catch a failure, so that is logged here.
QCoro::Task<> refreshOnForeground(std::shared_ptr<ChatService> chat)
{
    try {
        co_await chat->refreshOnForeground();
    } catch (...) {
        logBootstrapFailure(QStringLiteral("refreshOnForeground failed"), std::current_exception());
    }
}

// A failed upload is logged and goes no further, so it can't disturb the session it runs beside.
QCoro::Task<> uploadPendingCrashReports(CrashReportingService *reports, AccountSession session)
{
    try {
        co_await reports->uploadPendingReports(std::move(session));
    } catch (...) {
        qCWarning(logCrash).noquote() << logLine(QStringLiteral("uploadPendingCrashReports failed"),
                                                 {{QStringLiteral("error"), describeException(std::current_exception())}});
    }
}

QCoro::Task<> disposeQuietly(std::shared_ptr<ChatService> chat)
{
    return QuietTeardown::disposeChat(std::move(chat), logBootstrap(), QStringLiteral("chatService disposeFailed"));
}

// The local data of whatever account was here: the saved login, the database with the media cache
// and the own avatar. Each step goes on after a failure of the one before.
QCoro::Task<> wipeLocalAccount(bool clearSavedLogin)
{
    // False when the caller has already cleared the saved login itself, as _restoreSavedSession
    // does for a server reset.
    if (clearSavedLogin) {
        try {
            co_await SessionStore::instance().clear();
        } catch (...) {
            logBootstrapFailure(QStringLiteral("wipe sessionClearFailed"), std::current_exception());
        }
    }
    try {
        co_await LocalDatabase::instance().destroy(co_await StoragePaths::appDataRootDirectory());
    } catch (...) {
        logBootstrapFailure(QStringLiteral("wipe databaseDestroyFailed"), std::current_exception());
    }
    try {
        co_await LocalAvatarStore::instance().clearSelfAvatar(true);
    } catch (...) {
        logBootstrapFailure(QStringLiteral("wipe avatarClearFailed"), std::current_exception());
    }
}

} // namespace

// The initialisers rely on the order of declaration in the class: _dependencies has to stay ahead
// of _keeper and _environmentAutomation, which both read it.
AppShellViewModel::AppShellViewModel(QObject *parent)
    : QObject(parent), _dependencies(ShellDependencies::current()),
      _keeper(std::make_shared<SessionKeeper>(*_dependencies.auth)),
      _environmentAutomation(_dependencies.environmentAutomation ? _dependencies.environmentAutomation() : nullptr)
{
    // The texts are looked up on each read, so raising changed is enough to show them in the new
    // language.
    connect(&AppLocalizations::instance(), &AppLocalizations::changed, this, &AppShellViewModel::changed);
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { setApplicationActive(state == Qt::ApplicationActive); });
    }
    // The callback can outlive the shell. Its weak pointer doesn't keep the login alive, and once
    // the keeper has gone it answers with an empty list.
    _dependencies.crashReports->setSecrets([keeper = std::weak_ptr<SessionKeeper>(_keeper)] {
        const auto held = keeper.lock();
        return held ? held->secrets() : QStringList();
    });
}

AppShellViewModel::~AppShellViewModel()
{
    _retryTimer.reset();
    // The subscription's callback captures a bare this, so it has to be cancelled while the object
    // is still whole.
    _callState.cancel();
    if (_chat) {
        // Nothing awaits the service any more; closing its connection is still owed to the server.
        startDetached(disposeQuietly(std::exchange(_chat, nullptr)), QStringLiteral("shell.dispose"));
    }
}

// The order of the tests matters. Loading hides the other flags, and once signed in a running chat
// service wins over an error. Signed in without a service is Connecting, or BootstrapFailed as
// soon as an error is set.
AppShellViewModel::View AppShellViewModel::view() const
{
    if (_loading) {
        return View::Restoring;
    }
    if (!_signedIn) {
        return _error ? View::RestoreFailed : View::Onboarding;
    }
    if (!_chat) {
        return _error ? View::BootstrapFailed : View::Connecting;
    }
    return View::Home;
}

QString AppShellViewModel::statusText() const
{
    const auto &texts = AppLocalizations::instance();
    switch (view()) {
    case View::Restoring:
        return texts.restoringSession();
    case View::Connecting:
        return texts.connecting();
    case View::RestoreFailed:
    case View::BootstrapFailed:
        // view answers with these two states only when _error is set, so it can be read here
        // without a test.
        return _error->serverUnavailable ? texts.serverUnreachable(_serverName()) : _error->text;
    case View::Onboarding:
    case View::Home:
        break;
    }
    return {};
}

QString AppShellViewModel::_serverName() const
{
    const std::optional<AccountSession> login = _keeper->session();
    return BootstrapErrors::serverName(login ? TalvoServerConfig{login->serverHost, login->serverPort}
                                             : TalvoServerConfig{ServerDefaults::configuredServerHost(),
                                                                 ServerDefaults::configuredServerPort()});
}

bool AppShellViewModel::retryVisible() const
{
    return view() == View::RestoreFailed || view() == View::BootstrapFailed;
}

QString AppShellViewModel::entryMessage() const
{
    return _deviceRevoked ? AppLocalizations::instance().deviceRevoked() : QString();
}

// The keeper already holds a login while a restore is still signing in; callers get none until
// _signedIn is set.
std::optional<AccountSession> AppShellViewModel::session() const
{
    return _signedIn ? _keeper->session() : std::nullopt;
}

QStringList AppShellViewModel::secrets() const
{
    return _keeper->secrets();
}

void AppShellViewModel::start()
{
    if (std::exchange(_started, true)) {
        return;
    }
    SoundService::instance().setAppActive(true);
    // Both tasks are started without waiting for each other, so removing leftover kits doesn't
    // hold up the restore.
    startDetached(_removeLeftoverRecoveryKits(), QStringLiteral("shell.removeRecoveryKits"));
    startDetached(_restoreSavedSession(), QStringLiteral("shell.restore"));
}

QCoro::Task<> AppShellViewModel::_removeLeftoverRecoveryKits()
{
    // A kit an earlier run shared holds the recovery secret in the clear: none outlives its run.
    try {
        co_await RecoveryKitService::instance().removeShareFiles();
    } catch (const FileSystemException &error) {
        qCWarning(logBootstrap).noquote() << logLine(QStringLiteral("removeRecoveryKits failed"), {{QStringLiteral("error"), error.message()}});
    }
}

void AppShellViewModel::retry()
{
    // A failed restore starts over from the session store. A failed bootstrap keeps the login and
    // its generation and only tries to connect again. In the other views there is nothing to
    // retry.
    switch (view()) {
    case View::RestoreFailed:
        startDetached(_restoreSavedSession(), QStringLiteral("shell.restore"));
        break;
    case View::BootstrapFailed:
        // Set before the bootstrap starts, because a failing try takes this time and passes it to
        // holdRetryShown.
        _retryAskedAtMs = Clock::instance().nowMs();
        _beginChatBootstrap(_generation, nullptr);
        break;
    default:
        break;
    }
}

void AppShellViewModel::logOut()
{
    startDetached(logOutAsync(), QStringLiteral("shell.logOut"));
}

void AppShellViewModel::setApplicationActive(bool active)
{
    SoundService::instance().setAppActive(active);
    // The sound service hears of both changes, the chat service only of a return to the
    // foreground.
    if (_chat && active) {
        startDetached(refreshOnForeground(_chat), QStringLiteral("shell.refreshOnForeground"));
    }
}

// A protocol error shows its own message. Only without one can a network failure set
// serverUnavailable, and statusText then shows a text naming the server instead of the one stored
// here.
void AppShellViewModel::_showError(const std::exception_ptr &error)
{
    const auto protocol = ConnectionFailures::protocolError(error);
    _error = ShellError{!protocol && BootstrapErrors::isNetworkKind(error),
                        protocol ? protocol->message() : describeException(error)};
}

// Signs in with the saved login and hands the connection to _enterSignedIn. No usable login leads
// to _handleMissingStoredSession, a disk failure or a connection that keeps failing to
// RestoreFailed, and an end declared by the server to _clearInvalidStoredSession. The keeper is
// copied at the start because the shell can go during any wait.
QCoro::Task<> AppShellViewModel::_restoreSavedSession()
{
    QPointer self(this);
    const auto keeper = _keeper;
    const qint64 started = Clock::instance().nowMs();
    _loading = true;
    _error.reset();
    _entryReason = EntryReason::None;
    _deviceRevoked = false;
    Q_EMIT changed();

    std::optional<AccountSession> saved;
    // C++ allows no co_await inside a catch block, so the exception is kept here and dealt with
    // after it.
    std::exception_ptr loadFailure;
    bool fileSystemFailure = false;
    try {
        saved = co_await SessionStore::instance().load();
    } catch (const FileSystemException &) {
        loadFailure = std::current_exception();
        fileSystemFailure = true;
    } catch (...) {
        loadFailure = std::current_exception();
    }
    if (loadFailure) {
        logBootstrapFailure(QStringLiteral("restoreSavedSession sessionStoreLoadFailed"), loadFailure);
        if (fileSystemFailure) {
            // The file may be fine once the disk is: keep it and let the user try again.
            if (self) {
                _enterRestoreFailed(loadFailure);
            }
            co_return;
        }
        // Any other load failure is put down to the stored login itself, which is cleared so that
        // the next start doesn't fail on it again. If clearing fails too, that is only logged and
        // the way to onboarding goes on.
        try {
            co_await SessionStore::instance().clear();
        } catch (...) {
            logBootstrapFailure(QStringLiteral("restoreSavedSession sessionClearFailed"), std::current_exception());
        }
        if (self) {
            co_await _handleMissingStoredSession();
        }
        co_return;
    }
    logBootstrapEvent(QStringLiteral("restoreSavedSession"),
                      {{QStringLiteral("loadedSession"), saved.has_value() ? QStringLiteral("true") : QStringLiteral("false")},
                       {QStringLiteral("ms"), elapsedSince(started)}});
    if (!self) {
        co_return;
    }
    if (!saved) {
        co_await _handleMissingStoredSession();
        co_return;
    }
    // The saved login is cleared first, hence the false passed to wipeLocalAccount. The wipe runs
    // to its end even if the shell goes meanwhile; only the step to onboarding needs the shell.
    if (_dependencies.shouldResetForServer(*saved)) {
        try {
            co_await SessionStore::instance().clear();
        } catch (...) {
            logBootstrapFailure(QStringLiteral("restoreSavedSession sessionClearFailed"), std::current_exception());
        }
        co_await wipeLocalAccount(false);
        if (self) {
            co_await _handleMissingStoredSession();
        }
        co_return;
    }
    // Held before the first attempt, so that a failure can already name this login's server.
    keeper->hold(*saved);

    for (int attempt = 1; attempt <= maxRestoreAttempts; ++attempt) {
        // Declared outside the try block so that the failure path can reach it: null if the
        // sign-in itself threw, set if a later step did.
        std::shared_ptr<TalvoProtocolClient> client;
        std::exception_ptr failure;
        try {
            const AuthenticatedClientSession signedIn = co_await keeper->connectAuthenticated(*saved);
            client = signedIn.initialClient;
            const AccountSession session = signedIn.session;
            logBootstrapEvent(QStringLiteral("restoreSavedSession authenticated"),
                              {{QStringLiteral("uin"), session.uin}, {QStringLiteral("ms"), elapsedSince(started)}});
            // Has to be done before _enterSignedIn, since the chat bootstrap it starts builds a
            // MessageStore on this database.
            co_await _prepareLocalData(session);
            logBootstrapEvent(QStringLiteral("restoreSavedSession databaseReady"),
                              {{QStringLiteral("uin"), session.uin}, {QStringLiteral("ms"), elapsedSince(started)}});
            // A refreshed login was saved during the sign-in; saving again now could put back one
            // that a viewer window's process has rotated since.
            keeper->hold(session);
            if (!self) {
                // The sign-in succeeded, so this connection is closed with a goodbye; after a
                // failed attempt it is closed without one.
                co_await closeQuietly(client, true);
                co_return;
            }
            _enterSignedIn(client);
            logBootstrapEvent(QStringLiteral("restoreSavedSession uiReleased"),
                              {{QStringLiteral("uin"), session.uin}, {QStringLiteral("ms"), elapsedSince(started)}});
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        co_await closeQuietly(client, false);
        logBootstrapFailure(QStringLiteral("restoreSavedSession attemptFailed attempt=") + QString::number(attempt), failure);
        if (!self) {
            co_return;
        }
        // Tested ahead of the general protocol error below, which would keep a login that the
        // server has ended and merely show the failure.
        if (ConnectionFailures::isSessionEnding(failure)) {
            co_await _clearInvalidStoredSession(ConnectionFailures::protocolError(failure));
            co_return;
        }
        // A protocol error is not tried again, even on the first attempt. Other failures use up
        // all the attempts before one is shown.
        if (ConnectionFailures::protocolError(failure) || attempt == maxRestoreAttempts) {
            _enterRestoreFailed(failure);
            co_return;
        }
        // Reached only after the first and the second failure, with waits of 2 and 4 seconds, so
        // one restore sleeps 6 seconds at most.
        co_await Clock::instance().sleep(attempt == 1 ? 2s : 4s);
        if (!self) {
            co_return;
        }
        // The sign-in can refresh the login before a later step fails, so the next attempt starts
        // from what the keeper holds now and not from the copy loaded at the start.
        if (const auto newest = keeper->session()) {
            saved = newest;
        }
    }
}

// Without environment automation this opens onboarding. With it, the login it provides goes
// through acceptSession just like one from onboarding, and a failure ends in RestoreFailed, from
// where Retry runs the whole restore again.
QCoro::Task<> AppShellViewModel::_handleMissingStoredSession()
{
    QPointer self(this);
    const auto automation = _environmentAutomation;
    if (!automation) {
        _enterOnboarding(EntryReason::None, false);
        co_return;
    }
    std::exception_ptr failure;
    try {
        AccountSession provisioned = co_await automation->provisionSession();
        if (self) {
            co_await acceptSession(std::move(provisioned));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    // Automation hears of the failure even when the shell has gone.
    automation->reportBootstrapFailure(failure);
    if (self) {
        _enterRestoreFailed(failure);
    }
}

QCoro::Task<> AppShellViewModel::_openOrRepairLocalDatabase(QString key)
{
    const QString dataRoot = co_await StoragePaths::appDataRootDirectory();
    co_await LocalDatabaseOpener::open(LocalDatabase::instance(), std::move(key), dataRoot);
}

// Replaces whatever account was here. The old database is destroyed before one is opened with the
// new login's key, and the keeper gets the login last, so it is not given one whose local data
// could not be prepared. Without a bootstrapClient the chat bootstrap signs in by itself.
QCoro::Task<> AppShellViewModel::acceptSession(AccountSession session,
                                               std::shared_ptr<TalvoProtocolClient> bootstrapClient)
{
    QPointer self(this);
    const auto keeper = _keeper;
    std::exception_ptr failure;
    try {
        co_await LocalDatabase::instance().destroy(co_await StoragePaths::appDataRootDirectory());
        co_await _prepareLocalData(session);
        co_await keeper->update(session);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await closeQuietly(bootstrapClient, false);
        std::rethrow_exception(failure);
    }
    if (!self) {
        co_await closeQuietly(bootstrapClient, false);
        co_return;
    }
    _enterSignedIn(std::move(bootstrapClient));
}

QCoro::Task<> AppShellViewModel::_prepareLocalData(AccountSession session)
{
    co_await _openOrRepairLocalDatabase(session.dbKey);
    co_await LocalAvatarStore::instance().initialize();
    co_await LocalAvatarStore::instance().ensureOwner(session.uin);
}

// Sets the whole state before raising changed, so that QML doesn't read a half-changed view. The
// new generation outdates work still running for an earlier login: if it goes from 4 to 5, a
// bootstrap begun under 4 disposes its service when it finishes.
void AppShellViewModel::_enterSignedIn(std::shared_ptr<TalvoProtocolClient> client)
{
    _signedIn = true;
    _loading = false;
    _error.reset();
    _entryReason = EntryReason::None;
    _deviceRevoked = false;
    Q_EMIT changed();
    _beginChatBootstrap(++_generation, std::move(client));
}

void AppShellViewModel::_enterRestoreFailed(const std::exception_ptr &error)
{
    // With both flags off, the error set below is what makes view answer RestoreFailed.
    _signedIn = false;
    _loading = false;
    _showError(error);
    Q_EMIT changed();
}

void AppShellViewModel::_enterOnboarding(EntryReason reason, bool deviceRevoked)
{
    _signedIn = false;
    // An error left standing would make view answer RestoreFailed instead of Onboarding.
    _error.reset();
    _loading = false;
    _entryReason = reason;
    _deviceRevoked = deviceRevoked;
    Q_EMIT changed();
}

// Takes over the connection it is given. When the generation is outdated or nobody is signed in,
// it closes that connection with a goodbye, since no bootstrap will use it. A null client makes
// the bootstrap sign in for itself.
void AppShellViewModel::_beginChatBootstrap(quint64 generation, std::shared_ptr<TalvoProtocolClient> initialClient)
{
    if (generation != _generation || !_signedIn) {
        startDetached(closeQuietly(std::move(initialClient), true), QStringLiteral("shell.bootstrap"));
        return;
    }
    // Drops a pending automatic retry, which would otherwise fire beside the try begun here.
    // Clearing the error then turns the view from BootstrapFailed back to Connecting.
    _retryTimer.reset();
    if (_error) {
        _error.reset();
        Q_EMIT changed();
    }
    startDetached(_bootstrapChatInBackground(generation, std::move(initialClient)), QStringLiteral("shell.bootstrap"));
}

QCoro::Task<> AppShellViewModel::_bootstrapChatInBackground(quint64 generation,
                                                            std::shared_ptr<TalvoProtocolClient> client)
{
    QPointer self(this);
    // client is replaced by a fresh connection when none was handed in; this copy keeps what the
    // caller gave, for closing after a failure.
    const std::shared_ptr<TalvoProtocolClient> handedIn = client;
    const auto keeper = _keeper;
    std::exception_ptr failure;
    try {
        AccountSession session = *keeper->session();
        if (!client) {
            const AuthenticatedClientSession signedIn = co_await keeper->connectAuthenticated(session);
            client = signedIn.initialClient;
            session = signedIn.session;
        }
        if (!self) {
            co_await closeQuietly(client, true);
            co_return;
        }
        co_await _installChatService(client, generation, session);
        if (self) {
            _retryAskedAtMs.reset();
        }
        // An error that belongs to a newer generation is not this bootstrap's to clear.
        if (self && generation == _generation && _error) {
            _error.reset();
            Q_EMIT changed();
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    co_await closeQuietly(handedIn, false);
    logBootstrapFailure(QStringLiteral("bootstrapChat failed"), failure);
    // The failure of an outdated bootstrap says nothing about the session shown now, so it is
    // logged and dropped.
    if (!self || generation != _generation) {
        co_return;
    }
    if (ConnectionFailures::isSessionEnding(failure)) {
        co_await _clearInvalidStoredSession(ConnectionFailures::protocolError(failure));
        co_return;
    }
    // After a Retry by the user, the new failure waits for holdRetryShown before it appears. The
    // session can change during that wait, which is why shell and generation are tested again. An
    // automatic retry has no time set and shows its failure at once.
    if (const auto asked = std::exchange(_retryAskedAtMs, std::nullopt)) {
        co_await BootstrapErrors::holdRetryShown(*asked);
        if (!self || generation != _generation) {
            co_return;
        }
    }
    // The failure is shown while the next try is already being scheduled, 2 seconds away; the
    // user's Retry can start it sooner.
    _showError(failure);
    Q_EMIT changed();
    _scheduleChatBootstrapRetry(generation);
}

// Starts a new chat service aside and swaps it in only once it is initialised, so _chat doesn't
// point to one that failed to start. A failed start disposes the service and rethrows; an outdated
// generation disposes it and returns normally.
QCoro::Task<> AppShellViewModel::_installChatService(std::shared_ptr<TalvoProtocolClient> client, quint64 generation,
                                                     AccountSession session)
{
    QPointer self(this);
    const qint64 started = Clock::instance().nowMs();
    const auto keeper = _keeper;
    // The first two callbacks are plain lambdas that pass their captures by value to static
    // coroutines, so a running coroutine doesn't depend on the lambda or on the shell being alive.
    // The save function is taken from the keeper now, and a refreshed login can still be saved
    // after the shell has gone.
    auto chat = std::make_shared<ChatService>(
        client, [self](std::optional<TalvoProtocolException> error) { return _sessionInvalidated(self, std::move(error)); },
        [self, save = keeper->updaterForThisLogin()](AccountSession refreshed) {
            return _sessionUpdated(self, save, std::move(refreshed));
        },
        [keeper](AccountSession saved, AuthService::SessionRefreshed onRefreshed) {
            return keeper->connectForChatService(std::move(saved), std::move(onRefreshed));
        },
        session, std::make_shared<MessageStore>(LocalDatabase::instance()), _dependencies.chat);
    std::exception_ptr failure;
    try {
        co_await chat->initialize();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await disposeQuietly(chat);
        std::rethrow_exception(failure);
    }
    logBootstrapEvent(QStringLiteral("installChatService initialized"),
                      {{QStringLiteral("uin"), session.uin}, {QStringLiteral("ms"), elapsedSince(started)}});
    if (!self || generation != _generation) {
        co_await disposeQuietly(chat);
        co_return;
    }
    // The new service is in place and its calls are bound before the old one is disposed;
    // disposing first would leave the shell without a current service during that wait.
    std::shared_ptr<ChatService> previous = _chat;
    _setChat(chat, session);
    _bindGlobalCallState(chat);
    if (previous) {
        co_await disposeQuietly(previous);
    }
    if (!self) {
        co_return;
    }
    Q_EMIT changed();
    logBootstrapEvent(QStringLiteral("installChatService homeReady"),
                      {{QStringLiteral("uin"), session.uin}, {QStringLiteral("ms"), elapsedSince(started)}});
    // Detached, so that a slow upload doesn't hold up automation or the end of the bootstrap.
    startDetached(uploadPendingCrashReports(_dependencies.crashReports, session), QStringLiteral("shell.crashUpload"));
    const auto automation = co_await _ensureRuntimeAutomationController();
    if (automation && self) {
        co_await automation->attach(chat, session);
    }
}

// Changes the service, the keeper's reference to it and the QML handle together, so that the three
// agree. A null service leaves the handle null and the session unused. It raises no signal itself.
void AppShellViewModel::_setChat(std::shared_ptr<ChatService> chat, const AccountSession &session)
{
    _chat = std::move(chat);
    _keeper->setChatService(_chat);
    if (_chatHandle) {
        // Deleted only when control is back in the event loop, since QML code may be using the
        // handle right now.
        _chatHandle->deleteLater();
        _chatHandle = nullptr;
    }
    if (_chat) {
        _chatHandle = new ChatSessionHandle(_chat, session, this);
    }
}

// Keeps one timer at a time: a request made while one is pending is ignored.
void AppShellViewModel::_scheduleChatBootstrapRetry(quint64 generation)
{
    if (generation != _generation || _retryTimer) {
        return;
    }
    QPointer self(this);
    _retryTimer = Clock::instance().schedule(bootstrapRetryDelay, [self, generation] {
        if (!self) {
            return;
        }
        // The handle of a timer that has fired would keep retryPending true and make the next
        // request to schedule a retry return early.
        self->_retryTimer.reset();
        if (generation == self->_generation && self->_signedIn && !self->_chat) {
            self->_beginChatBootstrap(generation, nullptr);
        }
    });
}

QCoro::Task<> AppShellViewModel::_sessionInvalidated(QPointer<AppShellViewModel> self,
                                                     std::optional<TalvoProtocolException> error)
{
    if (self) {
        co_await self->_clearInvalidStoredSession(std::move(error));
    }
}

QCoro::Task<> AppShellViewModel::_sessionUpdated(QPointer<AppShellViewModel> self, AuthService::SessionRefreshed save,
                                                 AccountSession session)
{
    // Saved even once the shell has gone: the server has already taken the old refresh token back.
    co_await save(std::move(session));
    if (self) {
        Q_EMIT self->changed();
    }
}

// The generation rises first, so that steps now waiting drop their results. The local pointer
// keeps the service alive past _setChat until it is disposed. No member is touched after the first
// wait, so the wipe completes even if the shell goes meanwhile. The view is left to the caller,
// which moves on to onboarding.
QCoro::Task<> AppShellViewModel::_endSession()
{
    ++_generation;
    _retryTimer.reset();
    _callState.cancel();
    _lastRungCallId.reset();
    _keeper->forget();
    std::shared_ptr<ChatService> chat = _chat;
    _setChat(nullptr, {});
    if (chat) {
        co_await disposeQuietly(chat);
    }
    co_await wipeLocalAccount(true);
}

QCoro::Task<> AppShellViewModel::shutDownAsync(int exitCode)
{
    // Copied because _dependencies goes with the shell, which may be destroyed during the waits
    // below.
    const std::function<void(int)> exitProgram = _dependencies.exitProgram;
    ++_generation;
    _retryTimer.reset();
    _callState.cancel();
    std::shared_ptr<ChatService> chat = _chat;
    _setChat(nullptr, {});
    if (chat) {
        co_await disposeQuietly(chat);
    }
    // Closed only after the service is disposed, because the service's MessageStore works on this
    // database.
    co_await LocalDatabase::instance().close();
    exitProgram(exitCode);
}

QCoro::Task<> AppShellViewModel::_clearInvalidStoredSession(std::optional<TalvoProtocolException> error)
{
    QPointer self(this);
    // Shown only when the server ended the session on its own: not during an end the person asked
    // for, nor once another end began meanwhile (that one says why).
    const bool onRequest = _endsOnRequest > 0;
    // Read before the wait, for comparison after it. With 4 here, 5 afterwards means that only
    // this end took place; 6 means that another end or a new login came in between, and this one
    // then shows nothing.
    const quint64 before = _generation;
    co_await _endSession();
    // Ending moves the generation on once: any more is another end.
    if (self && !onRequest && _generation == before + 1) {
        // Without an error, or with another goodbye reason, the entry is still SessionLost but
        // carries no message.
        _enterOnboarding(EntryReason::SessionLost,
                         error && error->goodbyeReason() == std::optional<int>(deviceRevokedGoodbye));
    }
}

// A count and not a flag, because requests nest: executeOblivion holds one guard while logOutAsync
// takes a second, so the count runs 1, 2, 1, 0. The caller has to keep the guard in a variable, as
// a discarded one ends at once. The QPointer lets a guard outlive the shell.
QScopeGuard<std::function<void()>> AppShellViewModel::endOnRequest()
{
    ++_endsOnRequest;
    return qScopeGuard(std::function<void()>([self = QPointer(this)] {
        if (self) {
            --self->_endsOnRequest;
        }
    }));
}

QCoro::Task<> AppShellViewModel::logOutAsync()
{
    QPointer self(this);
    const auto onRequest = endOnRequest();
    co_await _endSession();
    if (self) {
        _enterOnboarding(EntryReason::None, false);
    }
}

QCoro::Task<> AppShellViewModel::executeOblivion()
{
    QPointer self(this);
    if (!_signedIn) {
        co_return;
    }
    const auto onRequest = endOnRequest();
    // The log-out follows only when this returns. If it throws, the local account stays as it is
    // and the caller gets the exception.
    co_await _keeper->triggerOblivion();
    if (self) {
        co_await logOutAsync();
    }
}

// The invite brings along the login as the call left it, which is kept before the caller gets the
// invite. If the shell has gone, the invite is still returned.
QCoro::Task<RegistrationInvite> AppShellViewModel::createInvite()
{
    QPointer self(this);
    const auto keeper = _keeper;
    RegistrationInvite invite = co_await keeper->createInvite();
    if (self) {
        co_await _updateSession(invite.session);
    }
    co_return invite;
}

QCoro::Task<> AppShellViewModel::approveLinkCode(QString typedCode)
{
    QPointer self(this);
    const auto keeper = _keeper;
    // The approval may have refreshed the tokens; the old refresh token is spent then, so the
    // login it leaves is the one to keep.
    AccountSession left = co_await keeper->approveLinkCode(std::move(typedCode));
    if (self) {
        co_await _updateSession(std::move(left));
    }
}

// The keeper is updated even if the shell goes during the wait; only the signal needs the shell.
QCoro::Task<> AppShellViewModel::_updateSession(AccountSession session)
{
    QPointer self(this);
    const auto keeper = _keeper;
    co_await keeper->update(std::move(session));
    if (self) {
        Q_EMIT changed();
    }
}

void AppShellViewModel::_bindGlobalCallState(const std::shared_ptr<ChatService> &chat)
{
    _callState = chat->onCallStateChanged().listen(
        [this](const std::optional<ActiveCallSession> &call) { _handleGlobalCallState(call); });
    // An id remembered from an earlier service must not keep a call from ringing under this one.
    _lastRungCallId.reset();
}

// Rings once per incoming call, however often its state is reported. For a voice call A: incoming
// rings and opens the calls page, incoming again does nothing, active stops the ringtone, and
// ended clears the remembered id.
void AppShellViewModel::_handleGlobalCallState(const std::optional<ActiveCallSession> &call)
{
    SoundService &sound = SoundService::instance();
    if (!call || call->state == ActiveCallState::rejected || call->state == ActiveCallState::ended ||
        call->state == ActiveCallState::missed) {
        _lastRungCallId.reset();
        sound.stopCallRingtone();
        return;
    }
    const bool remoteDesktop = call->mediaType == CallMediaType::remoteDesktop;
    // A remote desktop call gets a single alert and no ringtone, so one still playing is stopped
    // here in whatever state that call is.
    if (call->state == ActiveCallState::active || remoteDesktop) {
        sound.stopCallRingtone();
    }
    // An empty _lastRungCallId equals no id, so the first incoming call always passes this test.
    if (call->state != ActiveCallState::incoming || _lastRungCallId == call->callId) {
        return;
    }
    _lastRungCallId = call->callId;
    if (remoteDesktop) {
        startDetached(sound.playCallAlertOnce(), QStringLiteral("shell.callAlert"));
        return;
    }
    startDetached(sound.playCallRingtone(), QStringLiteral("shell.ringtone"));
    AppNavigator &navigator = AppNavigator::instance();
    // Without an attached stack the call still rings but no page opens. If a calls page is already
    // there, open refuses a second one.
    if (navigator.attached()) {
        navigator.open(AppNavigator::callsScreen, {{QStringLiteral("chat"), QVariant::fromValue(_chatHandle)}});
    }
}

// Looks the controller up once. The one from the environment wins, and the persisted configuration
// is read only without it. The flag is set before the wait, so a call made meanwhile gets null and
// doesn't start a second lookup; a failed lookup isn't repeated either.
QCoro::Task<std::shared_ptr<DesktopAutomationController>> AppShellViewModel::_ensureRuntimeAutomationController()
{
    if (!std::exchange(_runtimeAutomationLookedUp, true)) {
        _runtimeAutomation = _environmentAutomation;
        if (!_runtimeAutomation && _dependencies.persistedAutomation) {
            QPointer self(this);
            std::shared_ptr<DesktopAutomationController> persisted;
            try {
                persisted = co_await _dependencies.persistedAutomation();
            } catch (...) {
                // A malformed automation.json stays in place and runs nothing; the session goes on.
                qCWarning(logAutomation).noquote() << "desktopAutomation persisted configuration failed error="
                                                   << describeException(std::current_exception());
            }
            if (!self) {
                co_return std::shared_ptr<DesktopAutomationController>();
            }
            _runtimeAutomation = std::move(persisted);
        }
    }
    auto held = _runtimeAutomation;
    co_return held;
}
