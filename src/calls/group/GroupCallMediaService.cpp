/*
 * Keeps at most one room client with its listener and turns their events, plus the local mute,
 * speaker and error values, into snapshots on one feed. connect installs a new client in the
 * members before it first waits on it, and disconnect takes the client out of them before it
 * waits. A run that resumes can therefore compare _client with its own copy to learn whether it
 * still owns the room. Teardown works on shared copies, so it can outlast both the members and
 * this object. Once _disposed is set, nothing more is published.
 */
#include "calls/group/GroupCallMediaService.h"

#include "calls/group/MediaRoomListener.h"
#include "calls/group/TimeLimit.h"
#include "platform/AsyncTask.h"
#include "platform/Log.h"
#include "platform/TalvoError.h"

#include <QPointer>

namespace {

const QString uinAttribute = QStringLiteral("uin");
const QString uinMarker = QStringLiteral(":uin:");

// The runs below hold what they work on, so that a step that overran its limit may go on alone.
QCoro::Task<> joinRoom(std::shared_ptr<MediaRoomClient> client, QString url, QString token)
{
    co_await client->connect(url, token);
}

QCoro::Task<> enableMicrophone(std::shared_ptr<MediaRoomClient> client, bool enabled)
{
    co_await client->setMicrophoneEnabled(enabled);
}

QCoro::Task<> disposeListener(std::shared_ptr<MediaRoomListener> listener)
{
    co_await listener->dispose();
}

QCoro::Task<> disconnectClient(std::shared_ptr<MediaRoomClient> client)
{
    co_await client->disconnect();
}

QCoro::Task<> disposeClient(std::shared_ptr<MediaRoomClient> client)
{
    co_await client->dispose();
}

// One teardown step: at most the step limit, and whatever goes wrong is only logged.
QCoro::Task<> teardownStep(QCoro::Task<> step, QString name)
{
    // Catching everything here lets the next step run even when this one fails or overruns: a
    // listener that hangs still leaves disconnect and dispose their turn.
    try {
        co_await withTimeLimit(std::move(step), GroupCallMediaService::teardownStepLimit,
                               QStringLiteral("Group voice media teardown step timed out: ") + name);
    } catch (...) {
        qCInfo(logGroupCall).noquote() << logLine(QStringLiteral("group voice media teardown step failed"),
                                                  {{QStringLiteral("step"), name},
                                                   {QStringLiteral("error"), describeException(std::current_exception())}});
    }
}

// The listener goes first because the client's disconnect emits roomDisconnected, which a listener
// still attached would record as an error of a deliberate leave. With the 3 s step limit, three
// stuck steps take about 9 s, or 6 s when no listener is passed.
QCoro::Task<> releaseRoom(std::shared_ptr<MediaRoomClient> client, std::shared_ptr<MediaRoomListener> listener)
{
    if (listener) {
        co_await teardownStep(disposeListener(listener), QStringLiteral("listener"));
    }
    co_await teardownStep(disconnectClient(client), QStringLiteral("disconnect"));
    co_await teardownStep(disposeClient(client), QStringLiteral("dispose"));
}

// Rethrows the stored exception to sort it by type, with TalvoError tried first so that its own
// message is used. The result becomes the snapshot's error text.
QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TalvoError &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

GroupCallMediaService::GroupCallMediaService(MediaRoomClientOptions clientOptions, QObject *parent)
    : QObject(parent), _clientOptions(std::move(clientOptions))
{}

GroupCallMediaService::~GroupCallMediaService()
{
    // No reaction may reach this object any more; the client goes in the background.
    _listener.reset();
    if (auto client = std::exchange(_client, nullptr)) {
        // The listener is already destroyed, so none is passed. The detached run holds the client
        // by its own shared pointer and needs nothing of this object.
        startDetached(releaseRoom(client, nullptr), QStringLiteral("groupcall.release"));
    }
}

// Does nothing when a live client already holds this room; otherwise it tears down what is held
// and joins with a new client. The access is taken by value because the coroutine still reads it
// after its waits.
QCoro::Task<> GroupCallMediaService::connect(GroupCallMediaAccess access)
{
    if (_disposed) {
        co_return;
    }
    // This object may be destroyed during any wait below. The pointer is then null, so it has to
    // be tested before any member is read.
    QPointer<GroupCallMediaService> self(this);
    if (_roomId && *_roomId != access.roomId) {
        co_await disconnect();
        if (!self || _disposed) {
            co_return;
        }
    }
    // A second connect to the same room while the first is still joining ends here and leaves that
    // join alone. A failed or dropped client, or a room only marked unavailable, passes on to a
    // fresh join.
    if (_roomId == access.roomId && _client && _holdsLiveClient()) {
        co_return;
    }
    co_await disconnect();
    // Another connect may have taken the room meanwhile: that one goes on.
    if (!self || _disposed || _client) {
        co_return;
    }
    // From here to the join there is no wait, so an overlapping connect or disconnect sees either
    // the old state or the complete new one.
    const auto client = std::make_shared<MediaRoomClient>(_clientOptions);
    _client = client;
    _listener = client->createListener();
    _roomId = access.roomId;
    _resetChoices();
    _lastError.reset();
    _clientFailed = false;
    // Attached before the join starts, because the client can emit roomConnected while its connect
    // is still running.
    _attachRoomListeners(*_listener);
    _emitState();

    // After each wait the room may have been left or replaced: then nothing here is reported.
    const auto stillHeld = [&self, &client, this] { return self && _client == client; };
    try {
        // On a timeout the join may go on by itself with its own hold on the client; the next
        // disconnect or connect tears that client down.
        co_await withTimeLimit(joinRoom(client, access.url, access.token), connectLimit,
                               QStringLiteral("The media server did not answer in time"));
        // Whoever took the client out of _client also releases it, so this run can simply end.
        if (!stillHeld()) {
            co_return;
        }
        co_await _applyAudioOutput();
        if (!stillHeld()) {
            co_return;
        }
        // Publishing is not covered by connectLimit; the client sets its own limit for it. A
        // microphone failure lands in the handler below and fails the whole connect.
        if (client->localParticipant()) {
            co_await enableMicrophone(client, true);
            if (!stillHeld()) {
                co_return;
            }
        }
        _muted = false;
        _lastError.reset();
        _emitState();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // Logged even when the room was left meanwhile, for instance when the client throws
        // because it was left while joining. Only a room still held reports the failure in a
        // snapshot.
        qCWarning(logGroupCall).noquote() << QStringLiteral("group voice media connect failed room=") + access.roomId
                                          << describeException(failure);
        if (stillHeld()) {
            // A join that timed out can leave the client in its connecting state. Without this
            // flag _holdsLiveClient would accept it, and a later connect to the room would do
            // nothing.
            _clientFailed = true;
            _lastError = failureText(failure);
            _emitState(GroupCallMediaConnectionState::failed);
        }
    }
}

QCoro::Task<> GroupCallMediaService::disconnect()
{
    if (!_client) {
        // No client does not mean no room: markUnavailable sets a room and an error without one,
        // and both are cleared here.
        _roomId.reset();
        _lastError.reset();
        _resetChoices();
        if (!_disposed) {
            _feed.publish(std::nullopt);
        }
        co_return;
    }
    // Has to come before the members are cleared, since _emitState publishes nothing without a
    // room and reads the participants from the client.
    _emitState(GroupCallMediaConnectionState::disconnecting);
    // Emptied before the wait, so that a second disconnect finds nothing to tear down and a
    // connect can install its own client meanwhile.
    const std::shared_ptr<MediaRoomClient> client = std::exchange(_client, nullptr);
    // Turned into a shared pointer so that a dispose step that overruns its limit still owns the
    // listener.
    const std::shared_ptr<MediaRoomListener> listener(std::exchange(_listener, nullptr).release());
    _roomId.reset();
    _lastError.reset();
    _resetChoices();
    _clientFailed = false;
    QPointer<GroupCallMediaService> self(this);
    co_await releaseRoom(client, listener);
    if (self && !_disposed) {
        _feed.publish(std::nullopt);
    }
}

void GroupCallMediaService::markUnavailable(const QString &roomId)
{
    if (_disposed) {
        return;
    }
    _roomId = roomId;
    _resetChoices();
    _lastError = unavailableError;
    // Built by hand rather than by _buildSnapshot, so it lists no participants and its state is
    // failed without asking a client.
    GroupCallMediaSnapshot snapshot;
    snapshot.roomId = roomId;
    snapshot.connectionState = GroupCallMediaConnectionState::failed;
    snapshot.muted = _muted;
    snapshot.speakerOn = _speakerOn;
    snapshot.error = _lastError;
    _feed.publish(snapshot);
}

QCoro::Task<> GroupCallMediaService::setMuted(bool muted)
{
    if (_disposed || !_client) {
        co_return;
    }
    // Keeps the client alive through the wait even if disconnect drops it from the member.
    const std::shared_ptr<MediaRoomClient> client = _client;
    QPointer<GroupCallMediaService> self(this);
    if (client->localParticipant()) {
        // Awaited before _muted changes, so that an exception leaves the old choice in place and
        // publishes nothing. Muting asks for enabled false, hence the negation.
        co_await enableMicrophone(client, !muted);
        if (!self) {
            co_return;
        }
    }
    _muted = muted;
    _emitState();
}

QCoro::Task<> GroupCallMediaService::setSpeakerOn(bool on)
{
    // Stored even without a room, but connect and disconnect put it back to on through
    // _resetChoices.
    _speakerOn = on;
    QPointer<GroupCallMediaService> self(this);
    co_await _applyAudioOutput();
    if (self) {
        _emitState();
    }
}

QCoro::Task<> GroupCallMediaService::dispose()
{
    // Set before disconnect, so that the teardown publishes neither the disconnecting state nor
    // the empty snapshot, and a connect that is waiting gives up when it resumes.
    _disposed = true;
    QPointer<GroupCallMediaService> self(this);
    co_await disconnect();
    if (self) {
        _feed.close();
    }
}

std::optional<GroupCallMediaSnapshot> GroupCallMediaService::currentSnapshot() const
{
    if (!_roomId) {
        return std::nullopt;
    }
    // With no override the state is the client's own, so a failed join shows through error here,
    // not through the failed state.
    return _buildSnapshot(*_roomId, std::nullopt);
}

void GroupCallMediaService::_emitState(std::optional<GroupCallMediaConnectionState> connectionStateOverride)
{
    // Events that still arrive after the room was left end here, because disconnect has cleared
    // _roomId.
    if (_disposed || !_roomId) {
        return;
    }
    _feed.publish(_buildSnapshot(*_roomId, connectionStateOverride));
}

GroupCallMediaSnapshot GroupCallMediaService::_buildSnapshot(
    const QString &roomId, std::optional<GroupCallMediaConnectionState> connectionStateOverride) const
{
    GroupCallMediaSnapshot snapshot;
    snapshot.roomId = roomId;
    // Adds a participant, or overwrites the entry with the same UIN at its old position. Local
    // 1001 followed by remotes 1002 and 1001 gives two entries: 1001 with the remote's flags, then
    // 1002.
    const auto add = [&snapshot](const MediaRoomParticipant &participant) {
        const auto entry = _participantSnapshot(participant);
        if (!entry) {
            return;
        }
        const auto same = std::find_if(snapshot.participants.begin(), snapshot.participants.end(),
                                       [&entry](const GroupCallMediaParticipantSnapshot &p) { return p.uin == entry->uin; });
        if (same != snapshot.participants.end()) {
            *same = *entry;
        } else {
            snapshot.participants.append(*entry);
        }
    };
    if (_client) {
        if (const auto local = _client->localParticipant()) {
            add(*local);
        }
        for (const MediaRoomParticipant &remote : _client->remoteParticipants()) {
            add(remote);
        }
    }
    // Built from the map, so that a replaced participant speaks (or not) at its one position.
    for (const GroupCallMediaParticipantSnapshot &participant : snapshot.participants) {
        if (participant.speaking) {
            snapshot.speakingUins.append(participant.uin);
        }
    }
    // The override wins because the client has no states for disconnecting and failed; callers
    // that know of these pass them in.
    if (connectionStateOverride) {
        snapshot.connectionState = *connectionStateOverride;
    } else if (_client) {
        switch (_client->connectionState()) {
        case MediaRoomConnectionState::connecting:
            snapshot.connectionState = GroupCallMediaConnectionState::connecting;
            break;
        case MediaRoomConnectionState::connected:
            snapshot.connectionState = GroupCallMediaConnectionState::connected;
            break;
        case MediaRoomConnectionState::reconnecting:
            snapshot.connectionState = GroupCallMediaConnectionState::reconnecting;
            break;
        case MediaRoomConnectionState::disconnected:
            // Covers a client that has not begun to join as well as one that dropped; the drop
            // itself is reported as failed by the roomDisconnected handler.
            snapshot.connectionState = GroupCallMediaConnectionState::idle;
            break;
        }
    }
    snapshot.muted = _muted;
    snapshot.speakerOn = _speakerOn;
    snapshot.error = _lastError;
    return snapshot;
}

std::optional<GroupCallMediaParticipantSnapshot>
GroupCallMediaService::_participantSnapshot(const MediaRoomParticipant &participant)
{
    // The attribute counts as soon as it is present: one holding only spaces gives no participant,
    // even if the identity carries a UIN.
    const std::optional<QString> uin = participant.attributes.contains(uinAttribute)
                                           ? std::optional(participant.attributes.value(uinAttribute).trimmed())
                                           : _parseUinFromIdentity(participant.identity);
    if (!uin || uin->isEmpty()) {
        return std::nullopt;
    }
    return GroupCallMediaParticipantSnapshot{*uin, participant.muted, participant.speaking};
}

std::optional<QString> GroupCallMediaService::_parseUinFromIdentity(const QString &identity)
{
    // Searching from the end lets earlier parts contain the marker too. In "room:uin:1001" it is
    // found at 4, and with its length of 5 the UIN starts at 9.
    const qsizetype at = identity.lastIndexOf(uinMarker);
    if (at < 0) {
        return std::nullopt;
    }
    const QString uin = identity.mid(at + uinMarker.size()).trimmed();
    return uin.isEmpty() ? std::nullopt : std::optional(uin);
}

// The handlers capture this object, which is why the destructor resets the listener before
// anything else.
void GroupCallMediaService::_attachRoomListeners(MediaRoomListener &listener)
{
    listener.on(MediaRoomEventKind::roomConnected, [this](const MediaRoomEvent &) {
        _lastError.reset();
        _emitState();
    });
    listener.on(MediaRoomEventKind::roomReconnecting, [this](const MediaRoomEvent &) { _emitState(); });
    listener.on(MediaRoomEventKind::roomReconnected, [this](const MediaRoomEvent &) {
        _lastError.reset();
        _emitState();
    });
    listener.on(MediaRoomEventKind::roomDisconnected, [this](const MediaRoomEvent &event) {
        _lastError = event.reason;
        // The client already counts as disconnected here, which would read as idle, so failed is
        // passed explicitly. _clientFailed can stay unset because _holdsLiveClient checks for that
        // state itself.
        _emitState(GroupCallMediaConnectionState::failed);
    });
    // These events only say that something changed. Their content is ignored, since each snapshot
    // is read in full from the client.
    for (const MediaRoomEventKind kind :
         {MediaRoomEventKind::participantConnected, MediaRoomEventKind::participantDisconnected,
          MediaRoomEventKind::activeSpeakersChanged, MediaRoomEventKind::trackMuted, MediaRoomEventKind::trackUnmuted,
          MediaRoomEventKind::participantStateUpdated}) {
        listener.on(kind, [this](const MediaRoomEvent &) { _emitState(); });
    }
}

bool GroupCallMediaService::_holdsLiveClient() const
{
    // A reconnecting client counts as live because it rejoins by itself; replacing it would cut
    // that attempt short.
    return _client && !_clientFailed && _client->connectionState() != MediaRoomConnectionState::disconnected;
}

void GroupCallMediaService::_resetChoices()
{
    // These values match the defaults of GroupCallMediaSnapshot, so every room starts unmuted with
    // the speaker on.
    _muted = false;
    _speakerOn = true;
}

QCoro::Task<> GroupCallMediaService::_applyAudioOutput()
{
    // Finishes without waiting; the callers still check afterwards what they hold, as after any
    // other wait.
    co_return;
}
