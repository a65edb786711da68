/*
 * Drives the calls screen for one chat handle at a time: it mirrors the service's call, remote
 * desktop, history and room state and turns presses into service calls. _bind() renews the
 * subscriptions, and a new session passes through _setSession() to the stage, the help card, the
 * ringback and the history. _rebuildHistory() turns _input into model rows and emits changed(), on
 * which the getters are read again. Actions run as detached coroutines that remember their handle
 * and drop the outcome if _chat has changed since; _busy keeps calls and answers from overlapping.
 */
#include "ui/calls/CallsScreenViewModel.h"

#include "chat/ChatService.h"
#include "chat/engines/RemoteDesktopEngine.h"
#include "media/SoundService.h"
#include "platform/AsyncTask.h"
#include "ui/calls/CallActionText.h"
#include "ui/calls/CallRingback.h"
#include "ui/calls/CallStatusText.h"
#include "ui/calls/CallViewMetrics.h"
#include "ui/home/CallAcceptance.h"
#include "ui/home/CallErrorText.h"
#include "ui/l10n/AppLocalizations.h"
#include "ui/shell/AppNavigator.h"

CallsScreenViewModel::CallsScreenViewModel(QObject *parent) : QObject(parent)
{
    // The status texts and times of the history follow the language too.
    connect(&AppLocalizations::instance(), &AppLocalizations::changed, this, &CallsScreenViewModel::_rebuildHistory);
    // The help card's notices go out as the screen's own, so the view has one signal to listen to.
    connect(&_support, &CallSupportViewModel::notice, this, &CallsScreenViewModel::notice);
}

CallsScreenViewModel::~CallsScreenViewModel()
{
    // Only this screen's own ringback stops: a ringtone the shell started for an incoming call goes on.
    CallRingback::instance().release(this);
}

void CallsScreenViewModel::setChat(ChatSessionHandle *chat)
{
    // Setting the same handle again must not cancel the subscriptions or clear the busy flag of a
    // running action.
    if (_chat == chat) {
        return;
    }
    _chat = chat;
    // Bound before the signals, so that whoever reads the getters on chatChanged finds the new
    // chat's state.
    _bind();
    Q_EMIT chatChanged();
    Q_EMIT changed();
}

// Cuts every tie to the former chat, clears what came from it and then connects to the new one.
// The old subscriptions go first, so that a late event can't write into the new state. The filter
// and the search query stay, as they belong to the view and not to a chat.
void CallsScreenViewModel::_bind()
{
    _callState.cancel();
    _remoteDesktopState.cancel();
    _historyChanges.cancel();
    _roomChanges.cancel();
    _contactChanges.cancel();
    // An action of the former chat leaves this flag alone when it ends, so it has to be cleared
    // here.
    _busy = false;
    _remoteDesktop.reset();
    _input.history.clear();
    _input.rooms.clear();
    _input.ownUin = _chat ? _chat->uin() : QString();
    _input.privacyOf = {};
    _input.avatarPathOf = {};
    _input.hasNoteOf = {};
    _noteChanges.cancel();
    if (!_chat) {
        // Also releases the ringback and rebuilds the list, which is empty by now.
        _setSession(std::nullopt);
        return;
    }
    const auto chat = _chat->chat();
    // Through the handle: a chat service that went meanwhile answers nothing.
    const QPointer<ChatSessionHandle> handle = _chat;
    _input.privacyOf = [handle](const QString &uin) {
        return handle ? handle->chat()->contactCallPrivacyForUin(uin) : ContactCallPrivacy::allow;
    };
    _input.avatarPathOf = [handle](const QString &uin) {
        return handle ? handle->chat()->avatarPathForUin(uin).value_or(QString()) : QString();
    };
    _input.hasNoteOf = [handle](const QString &uin) {
        return handle && handle->chat()->hasPrivateContactNoteForUin(uin);
    };
    // Notes change a flag on the rows and not the list of calls, so a rebuild does without
    // fetching the history again.
    _noteChanges = chat->onPrivateContactNotesChanged().listen([this] { _rebuildHistory(); });
    _historyChanges = chat->onCallHistoryChanged().listen([this] { _reloadHistory(); });
    _roomChanges = chat->onGroupVoiceRoomsChanged().listen([this] { _reloadRooms(); });
    // Titles and call privacy marks may have changed.
    _contactChanges = chat->onContactsChanged().listen([this] { _rebuildHistory(); });
    // Rooms are read at once, while the history arrives later from a coroutine; until then the
    // list can show rooms without entries.
    _reloadRooms();
    _reloadHistory();
    RemoteDesktopEngine &remoteDesktop = chat->remoteDesktopService();
    // Gives the state as it is now; the subscription below brings the changes after it.
    _remoteDesktop = remoteDesktop.currentSnapshot();
    // The viewer record exists a call event before the call says so: "Fullscreen" follows it at once.
    _remoteDesktopState = remoteDesktop.onStateChanged().subscribe([this](const std::optional<RdSessionSnapshot> &snapshot) {
        _remoteDesktop = snapshot;
        Q_EMIT changed();
    });
    _callState = chat->onCallStateChanged().listen(
        [this](const std::optional<ActiveCallSession> &session) { _setSession(session); });
    // Comes last, when the lookups in _input are in place, because it builds rows that use them.
    _setSession(chat->activeCall());
}

// The one way in for a new call state, including no call at all. The member is stored first, since
// the ringback and the history rows read it from there.
void CallsScreenViewModel::_setSession(std::optional<ActiveCallSession> session)
{
    _session = std::move(session);
    _stage.update(_chat ? _chat->chat().get() : nullptr, _session);
    _support.update(_chat, _session);
    _syncRingback();
    // Shows the new state at once with the entries already held; the reload that follows brings in
    // what the service has stored since.
    _rebuildHistory();
    _reloadHistory();
}

void CallsScreenViewModel::setFilter(int filter)
{
    // The number comes from the view, so it is checked before the cast. The check relies on all
    // being the lowest and missed the highest value of the enum; anything outside is ignored.
    if (filter < int(CallHistoryFilter::all) || filter > int(CallHistoryFilter::missed)) {
        return;
    }
    _input.filter = CallHistoryFilter(filter);
    _rebuildHistory();
}

void CallsScreenViewModel::setSearchQuery(const QString &query)
{
    if (query != _input.query) {
        _input.query = query;
        _rebuildHistory();
    }
}

QStringList CallsScreenViewModel::filterLabels() const
{
    QStringList labels;
    // The order matters to a view that passes a label's position on to setFilter().
    for (const CallHistoryFilter filter : {CallHistoryFilter::all, CallHistoryFilter::incoming, CallHistoryFilter::outgoing,
                                           CallHistoryFilter::missed}) {
        labels.append(CallsHistoryRows::filterLabel(filter));
    }
    return labels;
}

// Each route that alters the rows ends here. The session is copied into the input just before
// building, so rows and getters describe the same call. changed() goes out even when the rows turn
// out equal, because other properties may differ.
void CallsScreenViewModel::_rebuildHistory()
{
    _input.session = _session;
    _history.apply(CallsHistoryRows::build(_input));
    Q_EMIT changed();
}

void CallsScreenViewModel::_reloadRooms()
{
    _input.rooms = _chat ? _chat->chat()->visibleGroupVoiceRooms() : QList<ActiveGroupVoiceRoom>();
    _rebuildHistory();
}

void CallsScreenViewModel::_reloadHistory()
{
    if (_chat) {
        startDetached(_reloadHistoryAsync(), QStringLiteral("calls.history"));
    }
}

// Fetches the history and shows it, unless something newer has overtaken the fetch.
QCoro::Task<> CallsScreenViewModel::_reloadHistoryAsync()
{
    QPointer self(this);
    const QPointer<ChatSessionHandle> handle = _chat;
    // Numbers the fetches. If 5 and 6 overlap and 5 comes back last, 5 no longer equals
    // _historyReloads, so its older list is dropped.
    const quint64 reload = ++_historyReloads;
    const auto chat = handle->chat();
    QList<LocalCallHistoryEntry> history = co_await chat->getCallHistory();
    // A later reload, or another chat service, has the newer list.
    if (!self || _chat != handle || reload != _historyReloads) {
        co_return;
    }
    _input.history = std::move(history);
    _rebuildHistory();
}

// Claims the ringback while a voice or video call rings at the other side, and gives it up in
// every other state, including no call. It runs on each session change, so a claim may be repeated
// for one call.
void CallsScreenViewModel::_syncRingback()
{
    CallRingback &ringback = CallRingback::instance();
    const bool ringsOut = _session && _session->mediaType != CallMediaType::remoteDesktop
        && (_session->state == ActiveCallState::outgoing || _session->state == ActiveCallState::ringing);
    if (ringsOut) {
        ringback.claim(this);
    } else {
        ringback.release(this);
    }
}

bool CallsScreenViewModel::ringbackActive() const
{
    return CallRingback::instance().isClaimedBy(this);
}

bool CallsScreenViewModel::stageShown() const
{
    return _session && _session->mediaType == CallMediaType::video && _session->state == ActiveCallState::active;
}

QString CallsScreenViewModel::peerTitle() const
{
    return _session ? _session->peerTitle : QString();
}

QString CallsScreenViewModel::statusText() const
{
    return _session ? CallStatusText::status(*_session, _remoteDesktop) : QString();
}

QString CallsScreenViewModel::secondaryText() const
{
    return _session ? CallStatusText::secondary(*_session).value_or(QString()) : QString();
}

QString CallsScreenViewModel::typeLabel() const
{
    // Without a call the labels and symbols fall back to voice, so the bindings still get a value.
    return CallStatusText::typeLabel(_session ? _session->mediaType : CallMediaType::voice);
}

int CallsScreenViewModel::mediaType() const
{
    return int(_session ? _session->mediaType : CallMediaType::voice);
}

int CallsScreenViewModel::callState() const
{
    // -1 stands for no call.
    return _session ? int(_session->state) : -1;
}

bool CallsScreenViewModel::mediaControlsShown() const
{
    return _session && _session->mediaType != CallMediaType::remoteDesktop;
}

bool CallsScreenViewModel::mediaControlsEnabled() const
{
    // mediaControlsShown() has already tested _session, which makes the dereference valid. The
    // order of the conditions must stay.
    return mediaControlsShown() && _session->state == ActiveCallState::active && !_busy;
}

bool CallsScreenViewModel::fullscreenActionShown() const
{
    // Needs the snapshot as well as the call, because the role is known from the snapshot alone.
    // The side that shares its screen gets no such button.
    return _chat && _session && _session->mediaType == CallMediaType::remoteDesktop && _remoteDesktop
        && _remoteDesktop->role == RdRole::viewer;
}

QString CallsScreenViewModel::declineLabel() const { return CallActionText::decline(); }

QString CallsScreenViewModel::answerLabel() const
{
    return CallActionText::answer(_session ? _session->mediaType : CallMediaType::voice);
}

QString CallsScreenViewModel::declineSymbol() const
{
    return CallActionText::declineSymbol(_session ? _session->mediaType : CallMediaType::voice);
}

QString CallsScreenViewModel::answerSymbol() const
{
    return CallActionText::answerSymbol(_session ? _session->mediaType : CallMediaType::voice);
}

QString CallsScreenViewModel::muteLabel() const { return CallActionText::mute(muted()); }

QString CallsScreenViewModel::speakerLabel() const { return CallActionText::speaker(speakerOn()); }

QString CallsScreenViewModel::fullscreenLabel() const { return CallStatusText::typeLabel(CallMediaType::remoteDesktop); }

QString CallsScreenViewModel::endLabel() const { return CallActionText::end(); }

QVariantMap CallsScreenViewModel::metrics(double width, double height) const
{
    const CallViewMetrics metrics = CallViewMetrics::forSize(width, height);
    // The view reads the measures by these names, so a renamed key breaks it without a compile
    // error.
    return {{QStringLiteral("compact"), metrics.compact},
            {QStringLiteral("secondaryLines"), metrics.secondaryLines},
            {QStringLiteral("heroSize"), metrics.heroSize},
            {QStringLiteral("stageWidth"), metrics.stageWidth},
            {QStringLiteral("answerButtonHeight"), metrics.answerButtonHeight}};
}

void CallsScreenViewModel::accept()
{
    if (_canAct() && _session->state == ActiveCallState::incoming) {
        // Busy until the step ends: a remote desktop request waits for the user's answer.
        startDetached(_runBusy([call = *_session](ChatService &chat, QString) -> QCoro::Task<> {
                          co_await CallAcceptance::accept(chat, call);
                      }),
                      QStringLiteral("calls.accept"));
    }
}

void CallsScreenViewModel::reject()
{
    // Any call that isn't over can be rejected, not just an incoming one.
    if (_canAct() && !isFinishedCallState(_session->state)) {
        startDetached(_runBusy([](ChatService &chat, QString callId) -> QCoro::Task<> {
                          co_await chat.rejectCall(std::move(callId));
                      }),
                      QStringLiteral("calls.reject"));
    }
}

void CallsScreenViewModel::hangup()
{
    if (_canAct() && !isFinishedCallState(_session->state)) {
        startDetached(_runBusy([](ChatService &chat, QString callId) -> QCoro::Task<> {
                          co_await chat.hangupCall(std::move(callId));
                      }),
                      QStringLiteral("calls.hangup"));
    }
}

void CallsScreenViewModel::toggleMute()
{
    if (_canAct()) {
        // The wanted value is fixed at the press from the last published session. The member isn't
        // changed here; the label follows when the service publishes the new state.
        const bool muted = !_session->isMuted;
        startDetached(_toggle([muted](ChatService &chat) { return chat.setCallMuted(muted); }),
                      QStringLiteral("calls.mute"));
    }
}

void CallsScreenViewModel::toggleSpeaker()
{
    if (_canAct()) {
        const bool speakerOn = !_session->speakerOn;
        startDetached(_toggle([speakerOn](ChatService &chat) { return chat.setSpeakerOn(speakerOn); }),
                      QStringLiteral("calls.speaker"));
    }
}

void CallsScreenViewModel::openRemoteDesktopViewer()
{
    if (_chat) {
        AppNavigator::instance().open(QStringLiteral("RemoteDesktopViewerScreen"),
                                      {{QStringLiteral("chat"), QVariant::fromValue(_chat.data())}});
    }
}

// Runs one call step with the screen held busy and all ringing silenced, then reports a failure as
// a notice. It dereferences _chat and _session at once, so callers check _canAct() first.
QCoro::Task<> CallsScreenViewModel::_runBusy(Action action)
{
    QPointer self(this);
    const QPointer<ChatSessionHandle> handle = _chat;
    const auto chat = handle->chat();
    // Copied before the wait, so the step keeps to the call that was pressed even if the session
    // changes.
    const QString callId = _session->callId;
    // Set ahead of the first wait, so that a second press finds the step running.
    _busy = true;
    Q_EMIT changed();
    // The ringing stops with the press and doesn't wait for the service's answer.
    SoundService::instance().stopCallRingtone();
    CallRingback::instance().release(this);
    std::exception_ptr failure;
    try {
        // action is held in this coroutine's frame, which keeps the captures of the passed lambda
        // alive while its task is suspended.
        co_await action(*chat, callId);
    } catch (...) {
        failure = std::current_exception();
    }
    // _bind() cleared the flag when the chat changed; clearing it again could release an action of
    // the new chat.
    if (!self || _chat != handle) {
        co_return;
    }
    _busy = false;
    Q_EMIT changed();
    if (failure) {
        Q_EMIT notice(CallErrorText::describe(failure));
    }
}

// Runs a mute or speaker change without touching _busy, so the other buttons stay usable
// meanwhile. Success sends no signal of its own; a failure becomes a notice.
QCoro::Task<> CallsScreenViewModel::_toggle(std::function<QCoro::Task<>(ChatService &)> change)
{
    QPointer self(this);
    const QPointer<ChatSessionHandle> handle = _chat;
    const auto chat = handle->chat();
    std::exception_ptr failure;
    try {
        co_await change(*chat);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure that belongs to a former chat is dropped, as it says nothing about the call now on
    // screen.
    if (self && _chat == handle && failure) {
        Q_EMIT notice(CallErrorText::describe(failure));
    }
}
