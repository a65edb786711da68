/*
 * Runs sign-ins one after another from the newest known login and stores the tokens they refresh.
 * Each operation takes a Turn, builds a saver bound to the current epoch, and passes both login
 * and saver to AuthService. The saver writes to SessionStore first, then updates the held login,
 * then informs the chat service and the caller's callback. The state sits in Shared, which the
 * static coroutines own jointly, so they never need the keeper itself. Operations without a
 * fallback need a login from hold() or update() first.
 */
#include "ui/shell/SessionKeeper.h"

#include "account/SessionFileLock.h"
#include "account/SessionStore.h"
#include "chat/ChatService.h"
#include "platform/KeyedAsyncMutex.h"
#include "platform/Log.h"
#include "settings/StoragePaths.h"

struct SessionKeeper::Shared
{
    // A reference, so the service must outlive both the keeper and its running tasks.
    const AuthService &auth;
    std::optional<AccountSession> session;
    // Counts forget(); a sign-in saves only while the count it started with is current.
    quint64 epoch = 0;
    // Weak, so the keeper does not prolong the service's life; once it is gone, a refreshed login
    // is simply not handed over.
    std::weak_ptr<ChatService> chat;
    KeyedAsyncMutex signIns;
};

// Held for one sign-in: both locks and the login it starts from.
struct SessionKeeper::Turn
{
    // Members are destroyed in reverse order, so the profile's lock goes before this one,
    // mirroring how _takeTurn acquired them.
    KeyedAsyncMutex::Lock inProcess;
    std::unique_ptr<SessionFileLock> acrossProcesses;
    AccountSession login;
};

namespace {

const QString signInKey = QStringLiteral("sign-in");

} // namespace

SessionKeeper::SessionKeeper(const AuthService &auth) : _shared(std::make_shared<Shared>(Shared{auth, {}, 0, {}, {}}))
{
}

// A sign-in still running when the keeper goes (the window closing) still saves what it refreshed:
// the server has taken the old refresh token back, so that login is the only one that works.
SessionKeeper::~SessionKeeper() = default;

std::optional<AccountSession> SessionKeeper::session() const
{
    return _shared->session;
}

QCoro::Task<> SessionKeeper::update(AccountSession session)
{
    // Copied before the first suspension, since the keeper may be gone when the save resumes.
    const auto shared = _shared;
    co_await SessionStore::instance().save(session);
    shared->session = std::move(session);
}

AuthService::SessionRefreshed SessionKeeper::updaterForThisLogin() const
{
    return _saver(_shared, Origin::chatService, {});
}

void SessionKeeper::hold(AccountSession session)
{
    // Leaves the epoch alone, so savers made earlier keep working.
    _shared->session = std::move(session);
}

void SessionKeeper::forget()
{
    _shared->session.reset();
    _shared->chat.reset();
    // Outdates the savers already made: one made at epoch 3 now finds 4 and stops.
    ++_shared->epoch;
}

void SessionKeeper::setChatService(std::weak_ptr<ChatService> chat)
{
    _shared->chat = std::move(chat);
}

AuthService::SessionRefreshed SessionKeeper::_saver(std::shared_ptr<Shared> shared, Origin origin,
                                                    AuthService::SessionRefreshed then)
{
    // Read when the saver is made, not when it is called; that difference is what reveals a
    // forget() in between.
    const quint64 epoch = shared->epoch;
    // Not a coroutine itself: the task must not refer to the captures of a function object that
    // its caller may drop while the task runs.
    return [shared, origin, epoch, then](AccountSession refreshed) {
        return _saveRefreshed(shared, origin, epoch, then, std::move(refreshed));
    };
}

QCoro::Task<> SessionKeeper::_saveRefreshed(std::shared_ptr<Shared> shared, Origin origin, quint64 epoch,
                                            AuthService::SessionRefreshed then, AccountSession refreshed)
{
    if (shared->epoch != epoch) {
        co_return;
    }
    co_await SessionStore::instance().save(refreshed);
    // Checked again because forget() may run while the save is suspended; the login is then
    // neither held nor handed on.
    if (shared->epoch != epoch) {
        co_return;
    }
    shared->session = refreshed;
    // A login refreshed for the chat service itself is not adopted here, since the service already
    // knows it.
    if (origin == Origin::shell) {
        if (const auto chat = shared->chat.lock()) {
            chat->adoptSession(refreshed);
        }
    }
    // Runs last, so the callback sees a login that is already saved and held.
    if (then) {
        co_await then(refreshed);
    }
}

QCoro::Task<SessionKeeper::Turn> SessionKeeper::_takeTurn(std::shared_ptr<Shared> shared,
                                                         std::optional<AccountSession> fallback)
{
    // The lock within the process comes first, so one sign-in of this keeper at a time waits for
    // the profile's lock.
    auto inProcess = co_await shared->signIns.lock(signInKey);
    auto acrossProcesses = co_await SessionFileLock::acquire(co_await StoragePaths::appDataRootDirectory());
    // Read only after both locks are held, since the sign-in waited for may have replaced the held
    // login. The fallback counts only when nothing is held.
    std::optional<AccountSession> login = shared->session ? shared->session : std::move(fallback);
    if (!login) {
        throw std::logic_error("no signed-in account");
    }
    std::optional<AccountSession> saved;
    // An unreadable file does not stop the sign-in; it goes on with the held login or the
    // fallback.
    try {
        saved = co_await SessionStore::instance().load();
    } catch (...) {
        qCWarning(logBootstrap).noquote() << logLine(QStringLiteral("sessionKeeper savedLoginUnreadable"),
                                                     {{QStringLiteral("error"), describeException(std::current_exception())}});
    }
    // Another process of the profile may have refreshed since this one last looked: only the login
    // it saved still holds a refresh token the server accepts.
    if (saved && saved->uin == login->uin && saved->deviceId == login->deviceId) {
        login = saved;
        // Checked anew because forget() may have run during the load; a forgotten login must not
        // come back, nor does a fallback become the held one.
        if (shared->session) {
            shared->session = saved;
        }
    }
    co_return Turn{std::move(inProcess), std::move(acrossProcesses), std::move(*login)};
}

QCoro::Task<AuthenticatedClientSession> SessionKeeper::_connect(std::shared_ptr<Shared> shared,
                                                                AccountSession fallback,
                                                                AuthService::SessionRefreshed onRefreshed,
                                                                Origin origin)
{
    // Lives in the coroutine's frame, so both locks stay held until the connection attempt below
    // has finished or thrown.
    Turn turn = co_await _takeTurn(shared, std::move(fallback));
    // Named, not a temporary: g++ 12 destroys temporaries inside a co_await expression twice.
    AuthService::SessionRefreshed saver = _saver(shared, origin, std::move(onRefreshed));
    co_return co_await shared->auth.connectAuthenticated(turn.login, std::move(saver));
}

QCoro::Task<AuthenticatedClientSession> SessionKeeper::connectAuthenticated(AccountSession fallback,
                                                                            AuthService::SessionRefreshed onRefreshed)
{
    // Passes the shared state rather than this, so the returned task does not depend on the
    // keeper.
    return _connect(_shared, std::move(fallback), std::move(onRefreshed), Origin::shell);
}

QCoro::Task<AuthenticatedClientSession> SessionKeeper::connectForChatService(AccountSession fallback,
                                                                             AuthService::SessionRefreshed onRefreshed)
{
    return _connect(_shared, std::move(fallback), std::move(onRefreshed), Origin::chatService);
}

QCoro::Task<RegistrationInvite> SessionKeeper::createInvite()
{
    const auto shared = _shared;
    // No fallback here, so without a held login this throws std::logic_error before any request is
    // made.
    Turn turn = co_await _takeTurn(shared, std::nullopt);
    AuthService::SessionRefreshed saver = _saver(shared, Origin::shell, {});
    co_return co_await shared->auth.createInvite(turn.login, std::move(saver));
}

QCoro::Task<AccountSession> SessionKeeper::approveLinkCode(QString typedCode)
{
    const auto shared = _shared;
    Turn turn = co_await _takeTurn(shared, std::nullopt);
    AuthService::SessionRefreshed saver = _saver(shared, Origin::shell, {});
    // Awaited here rather than returned as a bare task, which would release the turn while the
    // request still runs.
    co_return co_await shared->auth.approveLinkCode(turn.login, std::move(typedCode), std::move(saver));
}

QCoro::Task<> SessionKeeper::triggerOblivion()
{
    const auto shared = _shared;
    Turn turn = co_await _takeTurn(shared, std::nullopt);
    AuthService::SessionRefreshed saver = _saver(shared, Origin::shell, {});
    co_await shared->auth.triggerOblivion(turn.login, std::move(saver));
}

QStringList SessionKeeper::secrets() const
{
    if (!_shared->session) {
        return {};
    }
    const AccountSession &held = *_shared->session;
    QStringList secrets{held.accessToken, held.refreshToken, held.dbKey};
    if (held.recoverySecret) {
        secrets.append(*held.recoverySecret);
    }
    // Drops empty values, as they name no secret; with an empty dbKey only the other values
    // remain.
    secrets.removeAll(QString());
    return secrets;
}
