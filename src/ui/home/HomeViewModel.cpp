/*
 * Keeps the home screen's tab, current call, remote desktop state and unread badges in step with
 * the chat session it is given. setChat leads to _bind, which drops the old subscriptions and
 * state and listens to the new session; the listeners store what arrives and emit changed. Call
 * and file access actions run as detached coroutines that report failures through notice. Because
 * the view model may be deleted or given another session while they wait, they check for that
 * before acting on it again.
 */
#include "ui/home/HomeViewModel.h"

#include "chat/ChatService.h"
#include "chat/engines/RemoteDesktopEngine.h"
#include "media/SoundService.h"
#include "platform/AsyncTask.h"
#include "platform/Log.h"
#include "settings/NotificationPreferencesStore.h"
#include "ui/home/CallAcceptance.h"
#include "ui/home/CallErrorText.h"
#include "ui/home/HostPromptSlot.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/shell/AppNavigator.h"
#include "update/AppUpdateStatusStore.h"

#include <QGuiApplication>

HomeViewModel::HomeViewModel(QObject *parent) : QObject(parent)
{
    // The badge counts depend on the notification preferences, so a change there means counting
    // again.
    connect(&NotificationPreferencesStore::instance().notifier(), &ChangeNotifier::changed, this,
            &HomeViewModel::_reloadUnreadBadge);
    connect(&AppLocalizations::instance(), &AppLocalizations::changed, this, &HomeViewModel::changed);
    connect(&AppUpdateStatusStore::instance().notifier(), &ChangeNotifier::changed, this, &HomeViewModel::changed);
    _refreshUpdates();
    // Gives null when there is no GUI application object; then nothing refreshes when the
    // application comes to the front.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { setApplicationActive(state == Qt::ApplicationActive); });
    }
}

HomeViewModel::~HomeViewModel() = default;

void HomeViewModel::setChat(ChatSessionHandle *chat)
{
    if (_chat == chat) {
        return;
    }
    _chat = chat;
    // Runs before the signals, so whoever reacts to them already reads the new session's state.
    _bind();
    Q_EMIT chatChanged();
    Q_EMIT changed();
}

void HomeViewModel::_bind()
{
    // The old subscriptions go first, so a late event of the previous session cannot write into
    // the state reset below.
    _callState.cancel();
    _connectionState.cancel();
    _conversations.cancel();
    _remoteDesktopState.cancel();
    _fileAccessRequests.cancel();
    _call.reset();
    _remoteDesktop.reset();
    _lastIncomingCallId.reset();
    _badges = {};
    // Without a session the connection counts as connected.
    _connection = ChatConnectionState::connected;
    if (!_chat) {
        return;
    }
    const auto chat = _chat->chat();
    _callState = chat->onCallStateChanged().listen(
        [this](const std::optional<ActiveCallSession> &call) { _handleCallState(call); });
    // Read once here, since the listener below only brings later changes.
    _connection = chat->connectionState();
    _connectionState = chat->onConnectionStateChanged().listen([this](const ChatConnectionState &state) {
        _connection = state;
        Q_EMIT changed();
    });
    RemoteDesktopEngine &remoteDesktop = chat->remoteDesktopService();
    _remoteDesktop = remoteDesktop.currentSnapshot();
    _remoteDesktopState = remoteDesktop.onStateChanged().subscribe([this](const std::optional<RdSessionSnapshot> &snapshot) {
        _remoteDesktop = snapshot;
        Q_EMIT changed();
    });
    _fileAccessRequests = remoteDesktop.onFileAccessRequestChanged().subscribe(
        [this](const std::optional<RdFileAccessRequest> &request) {
            // An empty value means no request is open. While a prompt is shown, another request
            // opens no second one.
            if (request && !_fileDialogShown) {
                _presentFileAccessDialog(*request);
            }
        });
    _conversations = chat->onConversationsChanged().listen([this] { _reloadUnreadBadge(); });
    _reloadUnreadBadge();
}

void HomeViewModel::selectTab(int tab)
{
    // Relies on contactsTab being the lowest tab number and settingsTab the highest.
    if (tab < contactsTab || tab > settingsTab || tab == _selectedTab) {
        return;
    }
    _selectedTab = tab;
    Q_EMIT changed();
}

bool HomeViewModel::back()
{
    // False tells the caller that nothing was left to go back to here; from another tab, back
    // first leads to the chats.
    if (_selectedTab == chatsTab) {
        return false;
    }
    selectTab(chatsTab);
    return true;
}

void HomeViewModel::setApplicationActive(bool active)
{
    if (active) {
        _reloadUnreadBadge();
        _refreshUpdates();
    }
}

bool HomeViewModel::updateAvailable() const
{
    return AppUpdateStatusStore::instance().current().newerAvailable();
}

void HomeViewModel::_refreshUpdates()
{
    startDetached(AppUpdateStatusStore::instance().refresh(), QStringLiteral("home.updates"));
}

void HomeViewModel::_handleCallState(const std::optional<ActiveCallSession> &call)
{
    _call = call;
    if (!call || call->state == ActiveCallState::rejected || call->state == ActiveCallState::ended ||
        call->state == ActiveCallState::missed) {
        _lastIncomingCallId.reset();
    } else if (call->state == ActiveCallState::incoming && _lastIncomingCallId != call->callId) {
        // The shell's ringing opens the call view; this screen only remembers the call.
        _lastIncomingCallId = call->callId;
    }
    Q_EMIT changed();
}

void HomeViewModel::openFullscreenCallScreen()
{
    const bool remoteDesktop = _call && _call->mediaType == CallMediaType::remoteDesktop;
    // The caller is the side that views, so an outgoing call opens the viewer even before a
    // snapshot has told the role. Reading _call is covered by remoteDesktop, which is false
    // without a call.
    const bool viewing = remoteDesktop && ((_remoteDesktop && _remoteDesktop->role == RdRole::viewer) || _call->isOutgoing);
    AppNavigator::instance().open(viewing ? QStringLiteral("RemoteDesktopViewerScreen") : AppNavigator::callsScreen,
                                  {{QStringLiteral("chat"), QVariant::fromValue(_chat.data())}});
}

bool HomeViewModel::hostBannerVisible() const
{
    // An incoming, active remote desktop call means the peer is viewing this desktop.
    // hostBannerTitle and stopSharing read _call without a check of their own because a true
    // result here implies one.
    return _call && _call->mediaType == CallMediaType::remoteDesktop && _call->state == ActiveCallState::active &&
           !_call->isOutgoing;
}

QString HomeViewModel::hostBannerTitle() const
{
    return hostBannerVisible() ? _call->peerTitle : QString();
}

QStringList HomeViewModel::hostBannerStatuses() const
{
    if (!_remoteDesktop || !_chat) {
        return {};
    }
    const auto &texts = AppLocalizations::instance();
    // An open request outranks the access already granted, and either the snapshot or the engine's
    // pending request is enough to show it.
    if (_remoteDesktop->fileAccessState == RdFileAccessState::requesting ||
        _chat->chat()->remoteDesktopService().pendingFileAccessRequest()) {
        return {texts.fileAccessRequested()};
    }
    switch (_remoteDesktop->fileAccessMode) {
    case RdFileAccessMode::full:
        return {texts.fileAccessFull()};
    case RdFileAccessMode::readOnly:
        return {texts.fileAccessReadOnly()};
    case RdFileAccessMode::none:
        break;
    }
    return {};
}

void HomeViewModel::_reloadUnreadBadge()
{
    if (_chat) {
        startDetached(_reloadUnreadBadgeAsync(), QStringLiteral("home.unreadBadge"));
    }
}

// Uses the session without a null check; _reloadUnreadBadge has made that check just before.
QCoro::Task<> HomeViewModel::_reloadUnreadBadgeAsync()
{
    QPointer self(this);
    const QPointer<ChatSessionHandle> handle = _chat;
    // Numbers the reloads so that only the latest one counts: if reload 4 gets its conversations
    // after reload 5 has begun, _reloads is 5 and the result of 4 is dropped.
    const quint64 reload = ++_reloads;
    const NotificationPreferences preferences = NotificationPreferencesStore::instance().current();
    const auto chat = handle->chat();
    const QList<LocalConversation> conversations = co_await chat->getConversations();
    // A later reload, or another chat service, has the newer counts.
    if (!self || _chat != handle || reload != _reloads) {
        co_return;
    }
    const UnreadBadges badges = UnreadBadges::count(conversations, preferences);
    if (badges != _badges) {
        _badges = badges;
        Q_EMIT changed();
    }
}

void HomeViewModel::_presentFileAccessDialog(const RdFileAccessRequest &request)
{
    // Set before the task starts, so a request arriving while the prompt is open already finds it.
    _fileDialogShown = true;
    startDetached(_askFileAccess(request.peerName), QStringLiteral("home.fileAccess"));
}

void HomeViewModel::stopSharing()
{
    if (hostBannerVisible()) {
        // The call id is copied now, because _call can change or empty while the hangup is
        // running.
        startDetached(_runChatAction([callId = _call->callId](std::shared_ptr<ChatService> chat) -> QCoro::Task<> {
                          co_await chat->hangupCall(callId);
                      }),
                      QStringLiteral("home.stopSharing"));
    }
}

// The action is taken by value so that it lives in this coroutine's frame until the awaited task
// ends; the task still reads the lambda's captures. The action gets its own shared pointer, which
// keeps the chat service alive meanwhile.
QCoro::Task<> HomeViewModel::_runChatAction(ChatAction action)
{
    QPointer self(this);
    const QPointer<ChatSessionHandle> handle = _chat;
    std::exception_ptr failure;
    try {
        if (handle) {
            co_await action(handle->chat());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure) {
        Q_EMIT notice(describeException(failure));
    }
}

QCoro::Task<> HomeViewModel::_askFileAccess(QString peerName)
{
    QPointer self(this);
    const std::optional<int> answer = co_await HostPromptSlot::ask(filePromptName, peerName);
    if (!self) {
        co_return;
    }
    // Closed without an answer, or no prompt to ask with: no access.
    RdFileAccessMode mode = RdFileAccessMode::none;
    // The answer's number is used as the enum value itself, so it is checked against the range
    // from none to full before the cast; a number outside it means no access.
    if (answer && *answer >= int(RdFileAccessMode::none) && *answer <= int(RdFileAccessMode::full)) {
        mode = RdFileAccessMode(*answer);
    }
    ChatAction resolve = [mode](std::shared_ptr<ChatService> chat) -> QCoro::Task<> {
        co_await chat->remoteDesktopService().resolveIncomingFileAccessRequest(mode);
    };
    co_await _runChatAction(std::move(resolve));
    // Reached after a failure too, since _runChatAction turns exceptions into a notice. Otherwise
    // one failed answer would block later prompts.
    if (self) {
        _fileDialogShown = false;
    }
}

void HomeViewModel::acceptActiveCall()
{
    if (_call && _chat) {
        // Passes a copy of the call, since _call may change while the permission prompt is open.
        startDetached(_accept(*_call), QStringLiteral("home.acceptCall"));
    }
}

void HomeViewModel::rejectActiveCall()
{
    if (_call && _chat) {
        startDetached(_finish(_call->callId, false), QStringLiteral("home.rejectCall"));
    }
}

void HomeViewModel::hangupActiveCall()
{
    if (_call && _chat) {
        startDetached(_finish(_call->callId, true), QStringLiteral("home.hangupCall"));
    }
}

QCoro::Task<> HomeViewModel::_accept(ActiveCallSession call)
{
    QPointer self(this);
    const QPointer<ChatSessionHandle> handle = _chat;
    // Holding the shared pointer keeps the chat service alive for as long as the prompt stays
    // open, as CallAcceptance::accept requires.
    const auto chat = handle->chat();
    std::exception_ptr failure;
    bool accepted = false;
    try {
        accepted = co_await CallAcceptance::accept(*chat, call);
    } catch (...) {
        failure = std::current_exception();
    }
    // After a change of session, neither the notice nor the call screen would belong to what is
    // shown now.
    if (!self || _chat != handle) {
        co_return;
    }
    if (failure) {
        Q_EMIT notice(CallErrorText::describe(failure));
    } else if (accepted && call.mediaType != CallMediaType::remoteDesktop) {
        // Voice and video calls move to the call screen. An accepted remote desktop request stays
        // here, where the host banner shows it, and a declined one needs no further step.
        openFullscreenCallScreen();
    }
}

QCoro::Task<> HomeViewModel::_finish(QString callId, bool hangUp)
{
    QPointer self(this);
    const QPointer<ChatSessionHandle> handle = _chat;
    // Stopped before the request goes out, so the ringing ends at once even if the server is slow
    // or the request fails.
    SoundService::instance().stopCallRingtone();
    std::exception_ptr failure;
    try {
        const auto chat = handle->chat();
        if (hangUp) {
            co_await chat->hangupCall(callId);
        } else {
            co_await chat->rejectCall(callId);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && _chat == handle && failure) {
        Q_EMIT notice(CallErrorText::describe(failure));
    }
}
