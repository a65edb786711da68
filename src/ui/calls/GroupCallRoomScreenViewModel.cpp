/*
 * Presents the group voice room of one conversation and runs the user's actions on it. The inputs
 * lead to one rebinding step, which drops the old state, subscribes to the chat service and starts
 * loading the conversation, the room and the member names. Change notices re-read the service's
 * current room and media state, rebuild the participant rows and adjust the hold that keeps the
 * display on. Asynchronous work remembers the generation it started under and drops its result
 * once a rebinding has raised that number. User actions share one path that admits a single action
 * at a time and reports failures as a notice.
 */
#include "ui/calls/GroupCallRoomScreenViewModel.h"

#include "chat/ChatService.h"
#include "chat/engines/GroupVoiceMediaEngine.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"
#include "platform/DisplayWakeLock.h"
#include "ui/calls/GroupCallRoomText.h"
#include "ui/l10n/AppLocalizations.h"

#include <chrono>

namespace {

// The shortest time between the starts of two member list loads, in milliseconds.
constexpr qint64 namesIntervalMs = 1000;

GroupCallRoomScreenViewModel::WakeLockFactory &wakeLockFactory()
{
    // Shared by all screens and empty until one is set; while it is empty, _syncWakeLock takes the
    // desktop lock.
    static GroupCallRoomScreenViewModel::WakeLockFactory factory;
    return factory;
}

} // namespace

GroupCallRoomScreenViewModel::GroupCallRoomScreenViewModel(QObject *parent) : QObject(parent)
{
    // The texts are computed when read, so a language change needs only the changed signal that
    // _rebuild emits.
    connect(&AppLocalizations::instance(), &AppLocalizations::changed, this, &GroupCallRoomScreenViewModel::_rebuild);
}

GroupCallRoomScreenViewModel::~GroupCallRoomScreenViewModel()
{
    // Only this screen's own hold ends; a video call keeps its own.
    _syncWakeLock(true);
}

void GroupCallRoomScreenViewModel::setWakeLockFactory(WakeLockFactory factory)
{
    // Affects only screens that have not yet created their lock, since _syncWakeLock creates it
    // once and keeps it.
    wakeLockFactory() = std::move(factory);
}

void GroupCallRoomScreenViewModel::componentComplete()
{
    // Until this is set, _bind returns at once, so the properties assigned during creation lead to
    // one binding with all inputs in place instead of one for each setter.
    _complete = true;
    _bind();
}

void GroupCallRoomScreenViewModel::setChat(ChatSessionHandle *chat)
{
    if (chat != _chat) {
        _chat = chat;
        _bind();
        Q_EMIT inputsChanged();
    }
}

void GroupCallRoomScreenViewModel::setConversationId(qint64 conversationId)
{
    if (conversationId != _conversationId) {
        _conversationId = conversationId;
        _bind();
        Q_EMIT inputsChanged();
    }
}

void GroupCallRoomScreenViewModel::setSelfUin(const QString &selfUin)
{
    if (selfUin != _selfUin) {
        _selfUin = selfUin;
        _bind();
        Q_EMIT inputsChanged();
    }
}

std::shared_ptr<ChatService> GroupCallRoomScreenViewModel::_service() const
{
    return _chat ? _chat->chat() : nullptr;
}

// Starts over for the current inputs. State is cleared before the service is looked up, so a
// screen left without a service shows no room and gives up its wake lock.
void GroupCallRoomScreenViewModel::_bind()
{
    if (!_complete) {
        return;
    }
    // Makes running coroutines stale: they compare this number after their wait and leave the new
    // binding's state alone.
    ++_generation;
    _roomChanges.cancel();
    _conversationChanges.cancel();
    _mediaChanges.cancel();
    _contactChanges.cancel();
    _namesTimer.reset();
    _room.reset();
    _media.reset();
    _role.reset();
    _conversationTitle.reset();
    _names.clear();
    // A stale action returns without clearing this flag, so it has to be cleared here or the new
    // binding would refuse every action. The name loading flags below are reset for the same
    // reason.
    _busy = false;
    _loadingNames = false;
    _namesInFlight = false;
    _namesWanted = false;
    // A negative value means that no load has started, so the first request for names runs without
    // a wait.
    _lastNamesStartMs = -1;
    const auto chat = _service();
    if (!chat) {
        _syncWakeLock();
        _rebuild();
        return;
    }
    _readRoom();
    _roomChanges = chat->onGroupVoiceRoomsChanged().listen([this] {
        // The room is read first because the rows, the media connection and the wake lock below
        // are all decided from _room and _media.
        _readRoom();
        _rebuild();
        _ensureMediaConnectedIfNeeded();
        _syncWakeLock();
    });
    _conversationChanges = chat->onConversationsChanged().listen([this] {
        startDetached(_loadConversation(), QStringLiteral("groupRoom.conversation"));
        _requestNames();
    });
    // The delivered snapshot is ignored: _readRoom fetches the current one and accepts it only if
    // it belongs to this room.
    _mediaChanges = chat->onGroupVoiceMediaChanged().subscribe([this](const std::optional<GroupCallMediaSnapshot> &) {
        _readRoom();
        _rebuild();
        _syncWakeLock();
    });
    _contactChanges = chat->onContactsChanged().listen([this] { _rebuild(); });
    _rebuild();
    startDetached(_loadConversation(), QStringLiteral("groupRoom.conversation"));
    startDetached(_syncRoomSnapshot(), QStringLiteral("groupRoom.sync"));
    _requestNames();
    _ensureMediaConnectedIfNeeded();
    _syncWakeLock();
}

void GroupCallRoomScreenViewModel::_readRoom()
{
    const auto chat = _service();
    _room = chat ? chat->groupVoiceRoomForConversation(_conversationId) : std::nullopt;
    // Media is kept only when its room id matches this room's. Otherwise the mute state and
    // speakers of a call in another room would appear here.
    _media.reset();
    if (chat && _room) {
        const std::optional<GroupCallMediaSnapshot> media = chat->groupCallMediaService().currentSnapshot();
        if (media && media->roomId == _room->roomId) {
            _media = media;
        }
    }
}

void GroupCallRoomScreenViewModel::_rebuild()
{
    const QPointer<ChatSessionHandle> handle = _chat;
    const auto avatarPathOf = [handle](const QString &uin) {
        return handle ? handle->chat()->avatarPathForUin(uin).value_or(QString()) : QString();
    };
    _participants.apply(_room ? RoomParticipantModel::build(*_room, _media, _selfUin, _names, avatarPathOf)
                              : QList<RoomParticipantRow>());
    Q_EMIT changed();
}

QCoro::Task<> GroupCallRoomScreenViewModel::_loadConversation()
{
    // After a wait the screen may be gone, so this pointer must be tested before any member is
    // touched, _generation included.
    QPointer self(this);
    const quint64 generation = _generation;
    const auto chat = _service();
    std::optional<LocalConversation> conversation;
    try {
        conversation = co_await chat->getConversation(_conversationId);
    } catch (...) {
        // On failure the earlier title and role stay in use.
        co_return;
    }
    if (!self || generation != _generation || !conversation) {
        co_return;
    }
    _role = conversation->groupRole();
    _conversationTitle = conversation->title();
    Q_EMIT changed();
}

QCoro::Task<> GroupCallRoomScreenViewModel::_syncRoomSnapshot()
{
    QPointer self(this);
    const quint64 generation = _generation;
    const auto chat = _service();
    try {
        co_await chat->syncGroupVoiceRoomForConversation(_conversationId);
    } catch (...) {
        // The room as known stays; the next change notice brings any news.
    }
    if (!self || generation != _generation) {
        co_return;
    }
    _readRoom();
    _rebuild();
}

// Limits how often the member list is loaded. Requests made during a load or a pending wait only
// set _namesWanted, so a burst of changes ends in one further load.
void GroupCallRoomScreenViewModel::_requestNames()
{
    _namesWanted = true;
    if (_namesInFlight || _namesTimer) {
        return;
    }
    const qint64 now = Clock::instance().nowMs();
    // With a last start at 5000, a request at 5300 waits 5000 + 1000 - 5300 = 700 ms; one at 6200
    // gives -200 and starts at once.
    const qint64 wait = _lastNamesStartMs < 0 ? 0 : _lastNamesStartMs + namesIntervalMs - now;
    if (wait > 0) {
        _namesTimer = Clock::instance().schedule(std::chrono::milliseconds(wait), [this] {
            // The timer must be cleared first, because _requestNames returns early while one is
            // set.
            _namesTimer.reset();
            _requestNames();
        });
        return;
    }
    _namesWanted = false;
    _namesInFlight = true;
    _lastNamesStartMs = now;
    startDetached(_loadNames(), QStringLiteral("groupRoom.names"));
}

QCoro::Task<> GroupCallRoomScreenViewModel::_loadNames()
{
    QPointer self(this);
    const quint64 generation = _generation;
    const auto chat = _service();
    // Only a load that starts without names raises the loading flag; later refreshes keep the
    // known names on show.
    const bool startedEmpty = _names.isEmpty();
    if (startedEmpty) {
        _loadingNames = true;
        Q_EMIT changed();
    }
    std::optional<QList<GroupMember>> members;
    try {
        members = co_await chat->listGroupMembers(_conversationId);
    } catch (...) {
        // Names stay as they were; "UIN " stands in for unknown ones.
    }
    // The flags are left untouched here: _bind has already reset them, and they may now describe a
    // newer load.
    if (!self || generation != _generation) {
        co_return;
    }
    if (members) {
        // A fresh map replaces the old one, so members no longer listed drop out. A failed load
        // skips this and keeps the old names.
        QMap<QString, QString> names;
        for (const GroupMember &member : *members) {
            names.insert(QString::number(member.uin), member.displayName);
        }
        _names = names;
    }
    if (startedEmpty) {
        _loadingNames = false;
    }
    _namesInFlight = false;
    _rebuild();
    // Serves requests that came during the load; the interval still counts from that load's start.
    if (_namesWanted) {
        _requestNames();
    }
}

void GroupCallRoomScreenViewModel::_ensureMediaConnectedIfNeeded()
{
    const auto chat = _service();
    if (!chat || !_room || !joined()) {
        return;
    }
    const bool idle = _media && _media->connectionState == GroupCallMediaConnectionState::idle;
    const bool unavailable = _media && _media->error == QStringLiteral("group_voice_media_unavailable");
    // A connection is tried when there is no media snapshot, or an idle one without the
    // unavailable error. Any other state, such as connected or failed, is left alone, and the
    // unavailable error stops each room change from starting another attempt.
    if ((_media && !idle) || (idle && unavailable)) {
        return;
    }
    if (chat->isConnectedToGroupVoiceRoomMedia(_room->roomId)) {
        return;
    }
    // The values are passed as parameters, not captured: the lambda object is gone after this
    // statement, while parameters live in the coroutine's own frame.
    startDetached(
        [](QPointer<GroupCallRoomScreenViewModel> self, std::shared_ptr<ChatService> chat, QString roomId) -> QCoro::Task<> {
            try {
                co_await chat->ensureGroupVoiceRoomMediaConnected(roomId);
            } catch (...) {
                if (self) {
                    Q_EMIT self->notice(describeException(std::current_exception()));
                }
            }
        }(this, chat, _room->roomId),
        QStringLiteral("groupRoom.media"));
}

bool GroupCallRoomScreenViewModel::_shouldKeepScreenOn() const
{
    // A joined room without a media snapshot also keeps the display on, which covers the time
    // before the media connects.
    return _room && joined()
           && (!_media || _media->connectionState != GroupCallMediaConnectionState::disconnecting);
}

// Touches the lock only when the wanted state differs from the last one set, so repeated calls are
// harmless and a screen that never joined creates no lock.
void GroupCallRoomScreenViewModel::_syncWakeLock(bool forceOff)
{
    const bool wanted = !forceOff && _shouldKeepScreenOn();
    if (wanted == _wakeOn) {
        return;
    }
    _wakeOn = wanted;
    if (!_wakeLock) {
        _wakeLock = wakeLockFactory() ? wakeLockFactory()() : DisplayWakeLock::forDesktop();
    }
    _wakeLock->setOn(wanted);
}

// Falls back from the room's own title to the conversation's, then to a general text; empty titles
// are skipped.
QString GroupCallRoomScreenViewModel::title() const
{
    if (_room && !_room->title.isEmpty()) {
        return _room->title;
    }
    if (_conversationTitle && !_conversationTitle->isEmpty()) {
        return *_conversationTitle;
    }
    return GroupCallRoomText::roomActive();
}

QString GroupCallRoomScreenViewModel::endedText() const { return GroupCallRoomText::roomEnded(); }
QString GroupCallRoomScreenViewModel::cardTitle() const { return GroupCallRoomText::roomActive(); }

QString GroupCallRoomScreenViewModel::countText() const
{
    return GroupCallRoomText::participantCount(_room ? _room->participantCount : 0);
}

QString GroupCallRoomScreenViewModel::membershipText() const { return GroupCallRoomText::membership(joined()); }
QString GroupCallRoomScreenViewModel::mediaStatusText() const { return GroupCallRoomText::mediaStatus(joined(), _media); }

bool GroupCallRoomScreenViewModel::mediaFailed() const
{
    return _media && _media->connectionState == GroupCallMediaConnectionState::failed;
}

QString GroupCallRoomScreenViewModel::mediaErrorText() const { return GroupCallRoomText::mediaError(_media); }

QString GroupCallRoomScreenViewModel::speakerText() const
{
    if (!someoneSpeaks()) {
        return GroupCallRoomText::speaker(std::nullopt);
    }
    // Reading _media and first() relies on the check above: someone speaks only if there is a
    // snapshot with a non-empty list. Of several speakers, the first listed is named.
    return GroupCallRoomText::speaker(GroupCallRoomText::displayName(_media->speakingUins.first(), _selfUin, _names));
}

QString GroupCallRoomScreenViewModel::participantsHeading() const { return GroupCallRoomText::participantsHeading(); }
QString GroupCallRoomScreenViewModel::noParticipantsText() const { return GroupCallRoomText::noParticipants(); }

bool GroupCallRoomScreenViewModel::loadingShown() const
{
    // Loading shows only while there is nothing else to display; a room with participants already
    // has rows, even before their names arrive.
    return _loadingNames && _names.isEmpty() && (!_room || _room->participants.isEmpty());
}

bool GroupCallRoomScreenViewModel::joined() const
{
    const auto chat = _service();
    return chat && _room && chat->isJoinedToGroupVoiceRoom(*_room);
}

bool GroupCallRoomScreenViewModel::canEndForAll() const
{
    if (!_room) {
        return false;
    }
    const int role = _role.value_or(0);
    // The starter must be non-empty, or an unknown starter would match a screen whose own UIN is
    // not set. A role not loaded yet counts as 0 and grants nothing.
    return (!_room->starterUin.isEmpty() && _room->starterUin == _selfUin) || role == 1 || role == 2;
}

bool GroupCallRoomScreenViewModel::mediaControlsEnabled() const
{
    return !_busy && _media
           && (_media->connectionState == GroupCallMediaConnectionState::connected
               || _media->connectionState == GroupCallMediaConnectionState::reconnecting);
}

QString GroupCallRoomScreenViewModel::muteLabel() const { return GroupCallRoomText::muteLabel(muted()); }
QString GroupCallRoomScreenViewModel::outputLabel() const { return GroupCallRoomText::outputLabel(speakerOn()); }

QString GroupCallRoomScreenViewModel::joinLeaveLabel() const
{
    return joined() ? GroupCallRoomText::leaveLabel() : GroupCallRoomText::joinLabel();
}

QString GroupCallRoomScreenViewModel::endForAllLabel() const { return GroupCallRoomText::endForAllLabel(); }

void GroupCallRoomScreenViewModel::joinOrLeave()
{
    if (joined()) {
        // Leaving closes the page once it succeeds; joining keeps it open.
        _run(
            "groupRoom.leave",
            [](ChatService &chat, QString roomId) -> QCoro::Task<> { co_await chat.leaveGroupVoiceRoom(roomId); }, true);
    } else {
        _run(
            "groupRoom.join",
            [](ChatService &chat, QString roomId) -> QCoro::Task<> { co_await chat.joinGroupVoiceRoom(roomId); }, false);
    }
}

void GroupCallRoomScreenViewModel::endForAll()
{
    _run(
        "groupRoom.end", [](ChatService &chat, QString roomId) -> QCoro::Task<> { co_await chat.endGroupVoiceRoom(roomId); },
        true);
}

void GroupCallRoomScreenViewModel::toggleMute()
{
    if (_media) {
        // The target value is fixed at the tap, so the service is asked for a definite state even
        // if the snapshot changes before the call runs.
        const bool muted = !_media->muted;
        _run(
            "groupRoom.mute", [muted](ChatService &chat, QString) { return chat.setGroupVoiceRoomMuted(muted); }, false);
    }
}

void GroupCallRoomScreenViewModel::toggleSpeaker()
{
    if (_media) {
        const bool on = !_media->speakerOn;
        _run(
            "groupRoom.speaker", [on](ChatService &chat, QString) { return chat.setGroupVoiceRoomSpeakerOn(on); }, false);
    }
}

// Runs one action on the current room. While one is running, or without a service or room, the
// call is dropped without a notice.
void GroupCallRoomScreenViewModel::_run(const char *name, Action action, bool closeAfter)
{
    const auto chat = _service();
    if (_busy || !chat || !_room) {
        return;
    }
    _busy = true;
    Q_EMIT changed();
    // The coroutine holds the service by shared pointer and owns the action as a parameter, so
    // both outlive the wait even if the screen does not.
    startDetached(
        [](QPointer<GroupCallRoomScreenViewModel> self, quint64 generation, std::shared_ptr<ChatService> chat,
           QString roomId, Action action, bool closeAfter) -> QCoro::Task<> {
            std::exception_ptr failure;
            try {
                co_await action(*chat, roomId);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self || generation != self->_generation) {
                co_return;
            }
            self->_busy = false;
            // A failed action leaves the page open, even one that would have closed it.
            if (failure) {
                Q_EMIT self->changed();
                Q_EMIT self->notice(describeException(failure));
                co_return;
            }
            self->_readRoom();
            self->_rebuild();
            if (closeAfter) {
                // The display hold ends before the page is asked to close, without waiting for the
                // screen's destruction.
                self->_syncWakeLock(true);
                Q_EMIT self->closeRequested();
            } else {
                self->_syncWakeLock();
            }
        }(this, _generation, chat, _room->roomId, std::move(action), closeAfter),
        QString::fromLatin1(name));
}
