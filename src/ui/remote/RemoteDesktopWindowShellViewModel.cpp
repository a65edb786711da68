/*
 * Runs the start-up and the teardown of a window that holds one remote desktop session. start and
 * retry launch _bootstrap, which loads the saved login, connects, opens the database, builds a
 * ChatService, asks the host for a session and then hands the chat to the view-model. The
 * coroutines share a State that can outlive the view-model; its closing flag and generation number
 * tell a run that it was overtaken. _shutdownWindowState does its work once, whoever asks, and
 * closes the chat before the database.
 */
#include "ui/remote/RemoteDesktopWindowShellViewModel.h"

#include "account/SessionStore.h"
#include "chat/ChatService.h"
#include "chat/engines/RemoteDesktopEngine.h"
#include "db/LocalDatabase.h"
#include "db/LocalDatabaseOpener.h"
#include "db/MessageStore.h"
#include "media/LocalAvatarStore.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/SharedRun.h"
#include "platform/StateError.h"
#include "platform/Wakeup.h"
#include "protocol/TalvoProtocolClient.h"
#include "settings/StoragePaths.h"
#include "ui/shell/BootstrapErrors.h"
#include "ui/shell/QuietTeardown.h"
#include "ui/shell/SessionKeeper.h"
#include "ui/shell/ShellDependencies.h"

#include <QJsonObject>

// A shutdown waits this long for an overtaken start-up to hang up. The wait must cover two
// connects, each with a reply, and one more reply: with limits of 10 and 5 seconds, say, at least
// 35. Raising a limit without raising the wait stops the build.
static_assert(RemoteDesktopWindowShellViewModel::staleHangUpWait
              >= 2 * (TalvoProtocolClient::connectLimit + TalvoProtocolClient::replyWait)
                  + TalvoProtocolClient::replyWait);

namespace {

// What a start-up run throws at itself when it finds it was overtaken; never shown.
struct RemoteDesktopWindowCancelled
{
};

void logFailure(const QString &event, const std::exception_ptr &error)
{
    qCWarning(logRdWindow).noquote() << logLine(event, {{QStringLiteral("error"), describeException(error)}});
}

QCoro::Task<> disposeQuietly(std::shared_ptr<ChatService> chat)
{
    return QuietTeardown::disposeChat(std::move(chat), logRdWindow(),
                                      QStringLiteral("Remote desktop window chat service dispose failed"));
}

QCoro::Task<> closeDatabaseQuietly()
{
    // The error is only logged, so a failing close does not break off the teardown that awaits it.
    try {
        co_await LocalDatabase::instance().close();
    } catch (...) {
        logFailure(QStringLiteral("Remote desktop window database close failed"), std::current_exception());
    }
}

// Takes the chat by value to keep it alive across the await. A failed hang-up is only logged, so
// the caller goes on to dispose of the chat.
QCoro::Task<> hangUpQuietly(std::shared_ptr<ChatService> chat, QString callId)
{
    try {
        co_await chat->hangupCall(std::move(callId));
    } catch (...) {
        logFailure(QStringLiteral("Remote desktop viewer hangup during shutdown failed"), std::current_exception());
    }
}

} // namespace

// What start-up runs and the shutdown share; the coroutines hold it by shared_ptr, so it stays
// valid after the view-model is destroyed. The chat is stored here only when a start-up has
// succeeded. Whoever exchanges it out has to dispose of it, which keeps that to one dispose.
struct RemoteDesktopWindowShellViewModel::State
{
    const ShellDependencies dependencies = ShellDependencies::current();
    const std::shared_ptr<SessionKeeper> keeper = std::make_shared<SessionKeeper>(*dependencies.auth);
    // Raised by each start-up run and by closing. A run compares it with the number it took at its
    // start to learn whether it is still current.
    quint64 generation = 0;
    bool closing = false;
    std::shared_ptr<ChatService> chat;
    // Set by the first call to _shutdownWindowState; later callers await the same run, so the
    // first caller's hangUp holds for them too.
    std::optional<SharedRun<void>> shutdown;
    // Start-up runs that asked the host and have not yet handed the request on or hung it up.
    int unsettledRequests = 0;
    Wakeup requestSettled;
};

RemoteDesktopWindowShellViewModel::RemoteDesktopWindowShellViewModel(QObject *parent)
    : QObject(parent), _state(std::make_shared<State>())
{
}

RemoteDesktopWindowShellViewModel::~RemoteDesktopWindowShellViewModel()
{
    // Start-up runs see these at their next check and stop. The detached shutdown holds the state,
    // not this object. It asks for no hang-up, but if a shutdown is already under way it joins
    // that one.
    _state->closing = true;
    ++_state->generation;
    startDetached(_shutdownWindowState(_state, false), QStringLiteral("rdWindow.dispose"));
}

QVariantMap RemoteDesktopWindowShellViewModel::arguments() const
{
    return _arguments.toJson().toVariantMap();
}

void RemoteDesktopWindowShellViewModel::setArguments(const QVariantMap &arguments)
{
    try {
        setViewerArguments(RemoteDesktopViewerWindowArguments::fromJson(QJsonObject::fromVariantMap(arguments)));
    } catch (...) {
        logFailure(QStringLiteral("Remote desktop window arguments unusable"), std::current_exception());
        // Unusable arguments become empty ones; the previous ones are not kept.
        setViewerArguments({});
    }
}

void RemoteDesktopWindowShellViewModel::setViewerArguments(RemoteDesktopViewerWindowArguments arguments)
{
    if (arguments == _arguments) {
        return;
    }
    _arguments = std::move(arguments);
    Q_EMIT argumentsChanged();
}

RemoteDesktopWindowShellViewModel::View RemoteDesktopWindowShellViewModel::view() const
{
    if (_loading) {
        return View::Loading;
    }
    // An empty text is still an error: _showSessionEnded stores one when the server gives no
    // reason.
    if (_error) {
        return View::Failed;
    }
    return _chat ? View::Ready : View::Empty;
}

QString RemoteDesktopWindowShellViewModel::errorText() const
{
    return view() == View::Failed ? *_error : QString();
}

bool RemoteDesktopWindowShellViewModel::serverUnavailable() const
{
    return view() == View::Failed && _serverUnavailable;
}

void RemoteDesktopWindowShellViewModel::start()
{
    // Works once; further attempts go through retry.
    if (!std::exchange(_started, true)) {
        _startRun();
    }
}

void RemoteDesktopWindowShellViewModel::retry()
{
    if (view() != View::Failed || _state->closing) {
        return;
    }
    // The view turns to Loading before the run starts, so a second retry is refused by the check
    // above.
    _loading = true;
    _error.reset();
    _serverUnavailable = false;
    Q_EMIT changed();
    _startRun();
}

void RemoteDesktopWindowShellViewModel::_startRun()
{
    // The run gets its own copy of the arguments; changing them later affects only the next run.
    startDetached(_bootstrap(QPointer(this), _state, _arguments), QStringLiteral("rdWindow.bootstrap"));
}

bool RemoteDesktopWindowShellViewModel::requestExit()
{
    // The first request is refused and starts the shutdown. When that is done exitAllowed is
    // emitted, and a repeated request gets true.
    if (_exitAllowed) {
        return true;
    }
    if (!_state->shutdown) {
        startDetached([](QPointer<RemoteDesktopWindowShellViewModel> self, std::shared_ptr<State> state) -> QCoro::Task<> {
            co_await _shutdownWindowState(state, true);
            if (self) {
                self->_exitAllowed = true;
                Q_EMIT self->exitAllowed();
            }
        }(QPointer(this), _state), QStringLiteral("rdWindow.exit"));
    }
    return false;
}

QCoro::Task<> RemoteDesktopWindowShellViewModel::shutdown(bool hangUp)
{
    return _shutdownWindowState(_state, hangUp);
}

QCoro::Task<> RemoteDesktopWindowShellViewModel::_shutdownWindowState(std::shared_ptr<State> state, bool hangUp)
{
    if (!state->shutdown) {
        state->shutdown.emplace([](std::shared_ptr<State> state, bool hangUp) -> QCoro::Task<> {
            state->closing = true;
            ++state->generation;
            // Taken out before the first await, so that _endedByServer cannot find the same chat
            // and dispose of it as well.
            const std::shared_ptr<ChatService> chat = std::exchange(state->chat, nullptr);
            if (chat && hangUp) {
                // The hang-up needs a working chat service, so it comes before the dispose.
                const auto session = chat->remoteDesktopService().currentSnapshot();
                if (session && !session->callId.isEmpty()) {
                    co_await hangUpQuietly(chat, session->callId);
                }
            }
            if (chat) {
                co_await disposeQuietly(chat);
            }
            if (hangUp && state->unsettledRequests > 0) {
                // A start-up overtaken by this shutdown hangs up what it asked for; the host's
                // request would otherwise ring on until the server gives up.
                auto waited = std::make_shared<bool>(false);
                // The deadline wakes the same waiter as a settled request, so the loop below has
                // one thing to wait for and the flag tells it that the time is up.
                const auto deadline = Clock::instance().schedule(staleHangUpWait, [state, waited] {
                    *waited = true;
                    state->requestSettled.notify();
                });
                // Both conditions are tested again after each wake-up: with two requests
                // unsettled, the first notice leaves one and the loop goes on waiting.
                while (state->unsettledRequests > 0 && !*waited) {
                    co_await state->requestSettled.wait();
                }
            }
            // Comes after the dispose, since the chat's MessageStore works on this database.
            co_await closeDatabaseQuietly();
        }(state, hangUp));
    }
    co_await state->shutdown->result();
}

QCoro::Task<> RemoteDesktopWindowShellViewModel::_bootstrap(QPointer<RemoteDesktopWindowShellViewModel> self,
                                                            std::shared_ptr<State> state,
                                                            RemoteDesktopViewerWindowArguments arguments)
{
    // Taking a new number overtakes an earlier run, which then throws at its next checkCurrent.
    const quint64 generation = ++state->generation;
    if (state->closing) {
        co_return;
    }
    // Called after awaits, because the window may have closed, another run may have started or the
    // view-model may have gone while this one was suspended.
    const auto checkCurrent = [&] {
        if (state->closing || state->generation != generation || !self) {
            throw RemoteDesktopWindowCancelled{};
        }
    };
    // Declared outside the try because the clean-up after it needs them. That clean-up awaits,
    // which C++ does not allow inside a catch handler, so the handlers only record what happened.
    std::shared_ptr<TalvoProtocolClient> client;
    std::shared_ptr<ChatService> chat;
    bool databaseOpened = false;
    bool requestUnsettled = false;
    QString callId;
    std::exception_ptr failure;
    bool stale = false;
    try {
        const std::optional<AccountSession> saved = co_await SessionStore::instance().load();
        checkCurrent();
        if (!saved) {
            throw StateError(QStringLiteral("No stored session available for remote desktop."));
        }
        const std::shared_ptr<SessionKeeper> keeper = state->keeper;
        keeper->hold(*saved);
        const AuthenticatedClientSession signedIn = co_await keeper->connectAuthenticated(*saved);
        client = signedIn.initialClient;
        const AccountSession session = signedIn.session;
        checkCurrent();
        // Only the waits for a lock: the main window owns this file, a damaged one is its to repair.
        co_await LocalDatabaseOpener::openWaitingWhileLocked(LocalDatabase::instance(), session.dbKey,
                                                             co_await StoragePaths::appDataRootDirectory());
        // Set only after the open succeeded, so the clean-up does not close a database this run
        // did not open.
        databaseOpened = true;
        checkCurrent();
        co_await LocalAvatarStore::instance().initialize();
        co_await LocalAvatarStore::instance().ensureOwner(session.uin);
        checkCurrent();

        // The state owns the chat and the chat owns the callback below; a strong pointer in it
        // would close a cycle and keep both alive.
        const std::weak_ptr<State> weakState = state;
        // The main window delivers the profile's messages and keeps its key store; this window only
        // runs the session.
        ChatDependencies dependencies = state->dependencies.chat;
        dependencies.role = DeliveryDuty::Role::viewer;
        // The client passes to the chat and the local becomes null. From here on the clean-up goes
        // through the chat.
        chat = std::make_shared<ChatService>(
            std::exchange(client, nullptr),
            [self, weakState](std::optional<TalvoProtocolException> error) {
                return _endedByServer(self, weakState, std::move(error));
            },
            keeper->updaterForThisLogin(),
            [keeper](AccountSession login, AuthService::SessionRefreshed onRefreshed) {
                return keeper->connectForChatService(std::move(login), std::move(onRefreshed));
            },
            session, std::make_shared<MessageStore>(LocalDatabase::instance()), std::move(dependencies));
        co_await chat->initialize();
        checkCurrent();

        // Counted before the await, so a shutdown that begins while the host is being asked knows
        // to wait. The local flag makes this run take back its own count and no other.
        ++state->unsettledRequests;
        requestUnsettled = true;
        const CallStartResult started = co_await chat->startRemoteDesktop(arguments.conversationId);
        // Stored before the check: a run overtaken during the request throws there, and the
        // clean-up needs the id to hang up the call.
        callId = started.callId;
        checkCurrent();

        // Nothing suspends between the check above and this hand-over, so a shutdown comes either
        // before it and is noticed, or after it and finds the chat in the state. No notify is
        // needed, since a waiting shutdown would have made the check throw.
        --state->unsettledRequests;
        requestUnsettled = false;
        state->chat = chat;
        keeper->setChatService(chat);
        self->_setChat(chat, session);
        self->_loading = false;
        self->_error.reset();
        Q_EMIT self->changed();
        co_return;
    } catch (const RemoteDesktopWindowCancelled &) {
        stale = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (chat) {
        // Empty when the host was not asked or the request failed, so there is no call to hang up.
        if (!callId.isEmpty()) {
            co_await hangUpQuietly(chat, callId);
        }
        co_await disposeQuietly(chat);
    } else {
        co_await QuietTeardown::closeConnection(client, false);
    }
    // Done after the hang-up and the dispose, so a shutdown waiting on the count does not close
    // the database under them.
    if (requestUnsettled) {
        --state->unsettledRequests;
        state->requestSettled.notify();
    }
    // The database is one shared instance. A chat in the state belongs to another run that has
    // succeeded, and closing would take the database from it.
    if (databaseOpened && !state->chat) {
        co_await closeDatabaseQuietly();
    }
    if (stale) {
        co_return;
    }
    logFailure(QStringLiteral("Remote desktop window bootstrap failed"), failure);
    // Checked again because the clean-up above awaited; a newer run's view must not be overwritten
    // with this run's failure.
    if (self && !state->closing && state->generation == generation) {
        self->_showFailure(failure);
    }
}

QCoro::Task<> RemoteDesktopWindowShellViewModel::_endedByServer(QPointer<RemoteDesktopWindowShellViewModel> self,
                                                                std::weak_ptr<State> weakState,
                                                                std::optional<TalvoProtocolException> error)
{
    const auto state = weakState.lock();
    // Leaves nothing for a later shutdown to dispose of. During start-up the state has no chat
    // yet, and the run that built it disposes of it.
    const std::shared_ptr<ChatService> ended = state ? std::exchange(state->chat, nullptr) : nullptr;
    if (self) {
        // Shown before the dispose is awaited, so the view does not wait for it.
        self->_showSessionEnded(error ? error->message() : QString());
    }
    if (ended) {
        co_await disposeQuietly(ended);
    }
}

void RemoteDesktopWindowShellViewModel::_showFailure(const std::exception_ptr &error)
{
    _loading = false;
    _serverUnavailable = BootstrapErrors::isNetworkKind(error);
    _error = describeException(error);
    Q_EMIT changed();
}

void RemoteDesktopWindowShellViewModel::_showSessionEnded(const QString &message)
{
    // Drops the handle before changed is emitted, so QML does not read the ended chat along with
    // the new view.
    _setChat(nullptr, {});
    _loading = false;
    _serverUnavailable = false;
    _error = message;
    Q_EMIT changed();
}

void RemoteDesktopWindowShellViewModel::_setChat(std::shared_ptr<ChatService> chat, const AccountSession &session)
{
    if (_chat) {
        // Deleted from the event loop, as code using the handle may still be on the call stack.
        // Emitting changed is left to the callers, which first set the rest of the view's state.
        _chat->deleteLater();
    }
    _chat = chat ? new ChatSessionHandle(std::move(chat), session, this) : nullptr;
}
