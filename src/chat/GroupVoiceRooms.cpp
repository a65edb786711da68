/*
 * Tracks the live voice room of each conversation from two sources: pushes from the dispatcher,
 * and the answers to the user's own create, join, leave, end and sync requests. Requests run
 * through the request queue, while sound goes through the context's group voice service. Media
 * access from a create or join answer is remembered by room id, so a connection can be made again
 * without another join. Pushes may change the maps whenever a coroutine waits, so rooms are looked
 * up again afterwards. When a leave or end fails with its outcome unknown, a sync with the server
 * decides what happened.
 */
#include "chat/GroupVoiceRooms.h"

#include "chat/ChatContext.h"
#include "chat/PushDispatcher.h"
#include "chat/RequestQueue.h"
#include "platform/Clock.h"
#include "platform/FormatException.h"
#include "platform/StateError.h"
#include "protocol/CallRequests.h"
#include "protocol/TalvoProtocolException.h"

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// The longest a sync waits for pushes to bring a room back; when it runs out, the sync still
// reports the room as live.
constexpr auto replayWait = 800ms;

// Picks the join errors after which joinRoom syncs and tries again. Code 10 counts whatever its
// text; code 18 counts only with "already active" in it, so other failures under that code go to
// the caller. An exception_ptr can be inspected only by rethrowing it.
bool isStaleRoomError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TalvoProtocolException &protocolError) {
        return protocolError.code() == 10
            || (protocolError.code() == 18
                && protocolError.message().contains(QStringLiteral("already active"), Qt::CaseInsensitive));
    } catch (...) {
        return false;
    }
}

// The request may have happened although its answer did not arrive.
bool isRecoverableClientError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FormatException &) {
        return true;
    } catch (const TalvoProtocolException &protocolError) {
        // These matches are case-sensitive, unlike the one in isStaleRoomError. Rewording the
        // messages would turn off the recovery in leaveRoom and endRoom.
        const QString &text = protocolError.message();
        return text.contains(QStringLiteral("timed out")) || text.contains(QStringLiteral("Connection closed"))
            || text.contains(QStringLiteral("Server closed"));
    } catch (...) {
        return false;
    }
}

// The connection state plays no part here; isConnectedToMedia adds that test.
bool isInRoom(const std::optional<GroupCallMediaSnapshot> &media, const QString &roomId)
{
    return media && media->roomId == roomId;
}

} // namespace

GroupVoiceRooms::GroupVoiceRooms(std::shared_ptr<ChatContext> context) : _context(std::move(context)) {}

// The handlers hold a weak pointer, so the dispatcher does not keep this object alive and a push
// after its end is dropped. The object must already be owned by a shared_ptr: otherwise
// weak_from_this is empty and the pushes are ignored.
void GroupVoiceRooms::registerWith(PushDispatcher &dispatcher)
{
    std::weak_ptr<GroupVoiceRooms> weak = weak_from_this();
    dispatcher.handlers().groupCallState = [weak](GroupCallStateEvent event) -> QCoro::Task<> {
        if (const auto self = weak.lock()) {
            co_await self->handleStateEvent(std::move(event));
        }
    };
    dispatcher.handlers().groupCallParticipant = [weak](GroupCallParticipantEvent event) -> QCoro::Task<> {
        if (const auto self = weak.lock()) {
            co_await self->handleParticipantEvent(std::move(event));
        }
    };
}

template<typename T>
QCoro::Task<T> GroupVoiceRooms::_ask(Request<T> request)
{
    // The queue is owned elsewhere; this local pointer keeps it alive until the answer is in.
    const std::shared_ptr<RequestQueue> queue = _queue.lock();
    if (!queue) {
        throw StateError(QStringLiteral("ChatService has been disposed."));
    }
    const RequestQueue::Action<T> action = [request](RequestQueue::ClientPtr client) { return request(*client); };
    co_return co_await queue->run(action);
}

// ---- pushes ----

QCoro::Task<> GroupVoiceRooms::handleStateEvent(GroupCallStateEvent event)
{
    // Held in the coroutine frame so that the object outlives the waits below, even if its last
    // outside owner lets go.
    const auto self = shared_from_this();
    const bool endedRoom = event.state == 2;
    // Recorded before the first wait, so history keeps the order in which pushes came in,
    // including those for rooms not listed here.
    _recordHistory({event.roomId, event.conversationId,
                    event.state == 1 ? GroupVoiceHistoryEvent::started : GroupVoiceHistoryEvent::ended,
                    QString::number(event.actorUin), std::nullopt, event.at, event.participantCount});
    if (endedRoom) {
        co_await _disconnectIfIn(event.roomId);
        // Goes by room id, so a late end of room A does nothing when the conversation already has
        // room B.
        _removeByRoomId(event.roomId);
        co_return;
    }
    const std::optional<ActiveGroupVoiceRoom> before = roomForConversation(event.conversationId);
    // Another room id means the old room was replaced. Its media, pending connect and remembered
    // access belong to that id and must not carry over to the new room.
    if (before && before->roomId != event.roomId) {
        co_await _disconnectIfIn(before->roomId);
        if (_pendingConnect && _pendingConnect->roomId == before->roomId) {
            _pendingConnect.reset();
        }
        _forgetMedia(before->roomId);
    }
    // Disposal during the disconnect stops the handling before anything is stored or announced.
    if (_context->isDisposed()) {
        co_return;
    }
    // Read again: a push handled while this one waited may have changed the room.
    const std::optional<ActiveGroupVoiceRoom> known = roomForConversation(event.conversationId);
    const bool isNew = !known || known->roomId != event.roomId;
    ActiveGroupVoiceRoom room;
    room.roomId = event.roomId;
    room.conversationId = event.conversationId;
    room.title = event.title;
    room.starterUin = QString::number(event.starterUin);
    // A repeated state push keeps the first start time and moves only updatedAt.
    room.startedAt = isNew ? event.at : known->startedAt;
    room.updatedAt = event.at;
    if (isNew) {
        // The starter is listed at once, without a participant push. This makes isJoined true on
        // the starter's device and gives _waitForReplay the non-empty list it looks for.
        room.participants.insert(room.starterUin, {room.starterUin, event.at});
        room.participantCount = event.participantCount;
    } else {
        room.participants = known->participants;
        // A state push cannot lower the count of a known room: known 3, event 2 and 4 listed
        // participants give 4. The cast is needed because std::max over a list wants one type.
        room.participantCount =
            std::max({known->participantCount, event.participantCount, int(known->participants.size())});
    }
    _store(room);
}

// Applies a join (kind 1) or a leave (kind 2) to a copy of the conversation's room, then stores
// the copy whole. When no room is known, one is built from the event itself, with a title from the
// local store and no starter.
QCoro::Task<> GroupVoiceRooms::handleParticipantEvent(GroupCallParticipantEvent event)
{
    const auto self = shared_from_this();
    const QString participant = QString::number(event.participantUin);
    _recordHistory({event.roomId, event.conversationId,
                    event.kind == 1 ? GroupVoiceHistoryEvent::joined : GroupVoiceHistoryEvent::left,
                    QString::number(event.actorUin), participant, event.at, event.participantCount});
    std::optional<ActiveGroupVoiceRoom> known = roomForConversation(event.conversationId);
    if (!known) {
        const QString title = co_await _fallbackTitle(event.conversationId, QString());
        if (_context->isDisposed()) {
            co_return;
        }
        // Read again: a push handled while the title was looked up may have brought the room.
        known = roomForConversation(event.conversationId);
        if (!known) {
            ActiveGroupVoiceRoom fallback;
            fallback.roomId = event.roomId;
            fallback.conversationId = event.conversationId;
            fallback.title = title;
            fallback.startedAt = event.at;
            fallback.updatedAt = event.at;
            fallback.participantCount = event.participantCount;
            known = fallback;
        }
    }
    ActiveGroupVoiceRoom room = *known;
    if (event.kind == 1) {
        // The insert overwrites, so a repeated join adds nobody twice but moves joinedAt to the
        // later event.
        room.participants.insert(participant, {participant, event.at});
        room.participantCount =
            std::max({room.participantCount, event.participantCount, int(room.participants.size())});
    } else if (event.kind == 2) {
        room.participants.remove(participant);
        // A leave may lower the count, but not below the people still listed: event 1 with 2 left
        // in the list gives 2.
        room.participantCount = std::max(event.participantCount, int(room.participants.size()));
    } else {
        room.participantCount = event.participantCount;
    }
    room.roomId = event.roomId;
    room.updatedAt = event.at;
    _store(room);
}

// ---- the registry ----

void GroupVoiceRooms::_recordHistory(GroupVoiceHistoryEvent event)
{
    const QString key = event.key();
    // A replay sends known events again; the key stops them from doubling the history.
    if (_historyKeys.contains(key)) {
        return;
    }
    _historyKeys.insert(key);
    QList<GroupVoiceHistoryEvent> &list = _history[event.conversationId];
    list.append(std::move(event));
    // The oldest entries go first. Their keys stay behind, so a replay cannot bring a trimmed
    // event back as if it were new.
    while (list.size() > historyLimit) {
        list.removeFirst();
    }
}

// The keys must go together with the list, or the same events would later be refused as repeats.
void GroupVoiceRooms::_clearHistory(qint64 conversationId)
{
    if (_history.take(conversationId).isEmpty()) {
        return;
    }
    // The separator keeps conversation 1 from matching the keys of conversation 12.
    const QString prefix = QString::number(conversationId) + QLatin1Char('|');
    for (auto it = _historyKeys.begin(); it != _historyKeys.end();) {
        it = it->startsWith(prefix) ? _historyKeys.erase(it) : std::next(it);
    }
}

// Replaces whatever room the conversation had. The announcement follows the insert, so a listener
// that reads the registry finds the new room.
void GroupVoiceRooms::_store(ActiveGroupVoiceRoom room)
{
    _rooms.insert(room.conversationId, std::move(room));
    _context->announceGroupVoiceRooms();
}

// Without the remembered access, the next ensureMediaConnected has to join again to get one.
void GroupVoiceRooms::_forgetMedia(const QString &roomId)
{
    _mediaAccess.remove(roomId);
}

// Rooms are keyed by conversation, while requests and media know only the room id, hence the
// search.
std::optional<qint64> GroupVoiceRooms::_conversationOfRoom(const QString &roomId) const
{
    for (auto it = _rooms.cbegin(); it != _rooms.cend(); ++it) {
        if (it->roomId == roomId) {
            return it.key();
        }
    }
    return std::nullopt;
}

// Drops the room with its pending connect and remembered access, then announces once. An unknown
// id changes nothing and is not announced. The media connection is not touched, so callers must
// close it themselves.
void GroupVoiceRooms::_removeByRoomId(const QString &roomId)
{
    const std::optional<qint64> conversation = _conversationOfRoom(roomId);
    if (!conversation) {
        return;
    }
    _rooms.remove(*conversation);
    if (_pendingConnect && _pendingConnect->roomId == roomId) {
        _pendingConnect.reset();
    }
    _forgetMedia(roomId);
    _context->announceGroupVoiceRooms();
}

// Announces only if there was a room to clear, but closes the media in either case, since they may
// be in a room no longer listed. The disconnect runs detached because this method cannot wait. The
// history stays.
void GroupVoiceRooms::clearRooms()
{
    if (!_rooms.isEmpty()) {
        _rooms.clear();
        _mediaAccess.clear();
        _pendingConnect.reset();
        _context->announceGroupVoiceRooms();
    }
    if (_context->groupVoice().currentSnapshot()) {
        startDetached(_context->groupVoice().disconnect(), QStringLiteral("groupVoice.disconnect"));
    }
}

// The history goes even when no room is live. The room is copied first, because its id is still
// needed for the disconnect after its removal.
QCoro::Task<> GroupVoiceRooms::forgetConversation(qint64 conversationId)
{
    const auto self = shared_from_this();
    const std::optional<ActiveGroupVoiceRoom> room = roomForConversation(conversationId);
    _clearHistory(conversationId);
    if (!room) {
        co_return;
    }
    _removeByRoomId(room->roomId);
    co_await _disconnectIfIn(room->roomId);
}

// Writes to _rooms directly and not through _store, so nothing is announced here; the result tells
// the caller whether a room took the title.
bool GroupVoiceRooms::retitleRoom(qint64 conversationId, QString title)
{
    std::optional<ActiveGroupVoiceRoom> room = roomForConversation(conversationId);
    if (!room) {
        return false;
    }
    room->title = std::move(title);
    _rooms.insert(conversationId, *room);
    return true;
}

// Returns a copy, which stays valid across a wait but then shows the room as it was before it.
std::optional<ActiveGroupVoiceRoom> GroupVoiceRooms::roomForConversation(qint64 conversationId) const
{
    const auto found = _rooms.constFind(conversationId);
    return found == _rooms.constEnd() ? std::nullopt : std::optional(*found);
}

// Goes by the participant list, not by the media: the user can be joined without a sound
// connection.
bool GroupVoiceRooms::isJoined(const ActiveGroupVoiceRoom &room) const
{
    return room.participants.contains(_context->session().uin);
}

QList<ActiveGroupVoiceRoom> GroupVoiceRooms::visibleRooms() const
{
    QList<ActiveGroupVoiceRoom> rooms = _rooms.values();
    std::stable_sort(rooms.begin(), rooms.end(),
                     [](const auto &a, const auto &b) { return a.updatedAt > b.updatedAt; });
    return rooms;
}

// Events are kept in order of arrival, so a copy is sorted by time. At equal times the kind
// decides: started (1) comes before joined (2).
QList<GroupVoiceHistoryEvent> GroupVoiceRooms::historyForConversation(qint64 conversationId) const
{
    QList<GroupVoiceHistoryEvent> events = _history.value(conversationId);
    std::stable_sort(events.begin(), events.end(), [](const auto &a, const auto &b) {
        if (a.at != b.at) {
            return a.at < b.at;
        }
        return a.kind != b.kind ? a.kind < b.kind : a.actorUin < b.actorUin;
    });
    return events;
}

// ---- media ----

bool GroupVoiceRooms::isConnectedToMedia(const QString &roomId) const
{
    // Connecting and reconnecting count too, so that ensureMediaConnected does not start a second
    // connection over one still being set up.
    const std::optional<GroupCallMediaSnapshot> media = _context->groupVoice().currentSnapshot();
    return isInRoom(media, roomId)
        && (media->connectionState == GroupCallMediaConnectionState::connected
            || media->connectionState == GroupCallMediaConnectionState::connecting
            || media->connectionState == GroupCallMediaConnectionState::reconnecting);
}

// Leaves media in another room alone. A failed disconnect is logged and not thrown, so callers can
// go on removing the room or finishing their request.
QCoro::Task<> GroupVoiceRooms::_disconnectIfIn(QString roomId)
{
    // Holding the context is enough here, as no member of this object is used after the wait.
    const auto context = _context;
    if (!isInRoom(context->groupVoice().currentSnapshot(), roomId)) {
        co_return;
    }
    try {
        co_await context->groupVoice().disconnect();
    } catch (...) {
        qCWarning(logGroupCall).noquote() << logLine(
            QStringLiteral("groupVoiceDisconnect failed"),
            {{QStringLiteral("room"), roomId}, {QStringLiteral("error"), describeException(std::current_exception())}});
    }
}

// Without access the room is marked unavailable and the call succeeds, so a join counts even when
// there is no sound. Errors from connecting go to the caller.
QCoro::Task<> GroupVoiceRooms::_connectMedia(std::optional<GroupCallMediaAccess> access, QString roomId)
{
    const auto context = _context;
    if (!access) {
        context->groupVoice().markUnavailable(roomId);
        co_return;
    }
    // Remembered before connecting, so that a retry after a failed connect needs no new join.
    _mediaAccess.insert(roomId, *access);
    co_await context->groupVoice().connect(*access);
}

QCoro::Task<> GroupVoiceRooms::setMuted(bool muted)
{
    return _context->groupVoice().setMuted(muted);
}

QCoro::Task<> GroupVoiceRooms::setSpeakerOn(bool on)
{
    return _context->groupVoice().setSpeakerOn(on);
}

// Lets simultaneous callers for one room share a single connection attempt: the first starts the
// run, the others wait for its result.
QCoro::Task<> GroupVoiceRooms::ensureMediaConnected(QString roomId)
{
    const auto self = shared_from_this();
    if (isConnectedToMedia(roomId)) {
        co_return;
    }
    if (_pendingConnect && _pendingConnect->roomId == roomId) {
        // Copied out because the pending entry may be reset while this caller waits.
        const std::shared_ptr<SharedRun<void>> running = _pendingConnect->run;
        co_await running->result();
        co_return;
    }
    const auto run = std::make_shared<SharedRun<void>>(_connectForEnsure(roomId));
    // There is one slot, so a call for another room takes it over while the earlier run goes on.
    _pendingConnect = PendingConnect{roomId, run};
    std::exception_ptr failure;
    try {
        co_await run->result();
    } catch (...) {
        // Kept until the slot is cleared; otherwise later callers would be handed the failed run.
        failure = std::current_exception();
    }
    // Compares the run and not the room id: the slot may already hold a newer run, which must
    // stay.
    if (_pendingConnect && _pendingConnect->run == run) {
        _pendingConnect.reset();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> GroupVoiceRooms::_connectForEnsure(QString roomId)
{
    const auto self = shared_from_this();
    if (isConnectedToMedia(roomId)) {
        co_return;
    }
    const auto remembered = _mediaAccess.constFind(roomId);
    if (remembered != _mediaAccess.constEnd()) {
        // The access is passed by value, since _connectMedia writes to the very map this iterator
        // points into.
        co_await _connectMedia(*remembered, roomId);
        co_return;
    }
    co_await _joinAndConnect(roomId);
}

// Marks the user as joined before connecting the media, so when connecting fails the caller gets
// the error while the room still lists the user. After the answer, its room id is used and not the
// requested one.
QCoro::Task<GroupCallParticipantResult> GroupVoiceRooms::_joinAndConnect(QString roomId)
{
    const auto self = shared_from_this();
    const Request<GroupCallParticipantResult> join = [roomId](TalvoProtocolClient &client) {
        return CallRequests::joinGroupCallRoom(client, roomId);
    };
    const GroupCallParticipantResult joined = co_await _ask<GroupCallParticipantResult>(join);
    _markSelfJoined(joined.conversationId, joined.participantCount, joined.roomId, joined.at);
    co_await _connectMedia(joined.mediaAccess, joined.roomId);
    co_return joined;
}

// ---- requests ----

void GroupVoiceRooms::_markSelfJoined(qint64 conversationId, int count, const QString &roomId, const QDateTime &at)
{
    std::optional<ActiveGroupVoiceRoom> room = roomForConversation(conversationId);
    // The answer has no title or starter, so no room is built from it.
    if (!room) {
        return;
    }
    const QString self = _context->session().uin;
    room->roomId = roomId;
    room->updatedAt = at;
    // The answer's count is taken as it is, so unlike a state push it can also lower the number.
    room->participantCount = count;
    room->participants.insert(self, {self, at});
    _store(*room);
}

void GroupVoiceRooms::_markSelfLeft(qint64 conversationId, int count, const QString &roomId, const QDateTime &at)
{
    std::optional<ActiveGroupVoiceRoom> room = roomForConversation(conversationId);
    // If the room was replaced while the request ran, leaving the old one must not take the user
    // out of the new one.
    if (!room || room->roomId != roomId) {
        return;
    }
    room->updatedAt = at;
    room->participantCount = count;
    room->participants.remove(_context->session().uin);
    _store(*room);
}

// Prefers the stored title, then the given fallback, then a made-up one such as "Group 42" for
// conversation 42. A stored title of blanks counts as none.
QCoro::Task<QString> GroupVoiceRooms::_fallbackTitle(qint64 conversationId, QString fallback)
{
    const auto context = _context;
    const std::optional<LocalConversation> stored = co_await context->store().getConversation(conversationId);
    const QString title = stored ? stored->title().value_or(QString()).trimmed() : QString();
    if (!title.isEmpty()) {
        co_return title;
    }
    co_return fallback.isEmpty() ? QStringLiteral("Group ") + QString::number(conversationId) : fallback;
}

// Builds the room from the answer, with the user as starter and only listed participant, without
// waiting for the push. A later state push with the same room id then updates this entry.
QCoro::Task<GroupCallRoomResult> GroupVoiceRooms::createRoom(qint64 conversationId)
{
    const auto self = shared_from_this();
    _context->ensureActive();
    const Request<GroupCallRoomResult> askCreated = [conversationId](TalvoProtocolClient &client) {
        return CallRequests::createGroupCallRoom(client, conversationId);
    };
    const GroupCallRoomResult created = co_await _ask<GroupCallRoomResult>(askCreated);
    const QString title = co_await _fallbackTitle(conversationId, created.title);
    // Checked again after the two waits, before anything is stored or connected.
    _context->ensureActive();
    const QString own = _context->session().uin;
    ActiveGroupVoiceRoom room;
    room.roomId = created.roomId;
    room.conversationId = conversationId;
    room.title = title;
    room.starterUin = own;
    room.startedAt = created.startedAt;
    room.updatedAt = created.startedAt;
    room.participantCount = created.participantCount;
    room.participants.insert(own, {own, created.startedAt});
    _store(room);
    // Comes after the store, so a media failure reaches the caller but the created room stays
    // listed.
    co_await _connectMedia(created.mediaAccess, created.roomId);
    co_return created;
}

QCoro::Task<GroupCallParticipantResult> GroupVoiceRooms::joinRoom(QString roomId)
{
    const auto self = shared_from_this();
    _context->ensureActive();
    // Looked up before the request, because a push may remove the room while it runs.
    const std::optional<qint64> conversation = _conversationOfRoom(roomId);
    std::exception_ptr failure;
    try {
        co_return co_await _joinAndConnect(roomId);
    } catch (...) {
        // A catch block cannot contain co_await, so the error is kept and the recovery runs below.
        // If that finds no room, the caller gets this first error.
        failure = std::current_exception();
    }
    if (conversation && isStaleRoomError(failure)) {
        const std::optional<GroupCallParticipantResult> recovered = co_await _recoverJoin(*conversation);
        if (recovered) {
            co_return *recovered;
        }
    }
    std::rethrow_exception(failure);
}

// Syncs, then enters whichever room the conversation has now, perhaps under another id. Returns
// nothing when no room is live or none was brought back in time.
QCoro::Task<std::optional<GroupCallParticipantResult>> GroupVoiceRooms::_recoverJoin(qint64 conversationId)
{
    const bool live = co_await syncRoomForConversation(conversationId);
    if (!live) {
        co_return std::nullopt;
    }
    const std::optional<ActiveGroupVoiceRoom> room = roomForConversation(conversationId);
    if (!room) {
        co_return std::nullopt;
    }
    if (!isJoined(*room)) {
        // Calls _joinAndConnect and not joinRoom, so a second stale answer ends in an error and
        // not in a loop.
        co_return co_await _joinAndConnect(room->roomId);
    }
    const auto remembered = _mediaAccess.constFind(room->roomId);
    // The user is already listed, so no join is sent. Without remembered access the room is marked
    // unavailable, and the result is made from the stored room.
    const std::optional<GroupCallMediaAccess> access =
        remembered == _mediaAccess.constEnd() ? std::nullopt : std::optional(*remembered);
    co_await _connectMedia(access, room->roomId);
    co_return GroupCallParticipantResult{room->roomId, room->conversationId, room->participantCount, room->updatedAt,
                                         access};
}

// The common part of leaving and ending. A request failure is returned and not thrown, so that
// each caller can choose its own recovery.
QCoro::Task<GroupVoiceRooms::RoomExit> GroupVoiceRooms::_exitRoom(QString roomId,
                                                                  Request<GroupCallParticipantResult> request)
{
    const auto self = shared_from_this();
    // QCoro tasks start when called, so the sound begins to close before the server has answered;
    // the task is awaited further down.
    QCoro::Task<> disconnecting = _disconnectIfIn(roomId);
    RoomExit exit;
    try {
        exit.result = co_await _ask<GroupCallParticipantResult>(request);
    } catch (...) {
        exit.failure = std::current_exception();
    }
    co_await std::move(disconnecting);
    // After a failure the user may still be in the room, so the access is kept for connecting
    // again.
    if (!exit.failure) {
        if (_pendingConnect && _pendingConnect->roomId == roomId) {
            _pendingConnect.reset();
        }
        _forgetMedia(roomId);
    }
    co_return exit;
}

QCoro::Task<GroupCallParticipantResult> GroupVoiceRooms::leaveRoom(QString roomId)
{
    const auto self = shared_from_this();
    _context->ensureActive();
    const std::optional<qint64> conversation = _conversationOfRoom(roomId);
    const Request<GroupCallParticipantResult> leave = [roomId](TalvoProtocolClient &client) {
        return CallRequests::leaveGroupCallRoom(client, roomId);
    };
    const RoomExit exit = co_await _exitRoom(roomId, leave);
    const std::exception_ptr failure = exit.failure;
    if (!failure) {
        const GroupCallParticipantResult left = exit.result;
        _markSelfLeft(left.conversationId, left.participantCount, left.roomId, left.at);
        co_return left;
    }
    if (conversation && isRecoverableClientError(failure)) {
        co_await syncRoomForConversation(*conversation);
        const std::optional<ActiveGroupVoiceRoom> room = roomForConversation(*conversation);
        // The answer was lost, so the synced state decides. If the room is gone, replaced or no
        // longer lists the user, the leave took effect and a result is made up with the local
        // time. Otherwise the first error stands.
        if (!room || room->roomId != roomId || !isJoined(*room)) {
            co_return GroupCallParticipantResult{roomId, *conversation, room ? room->participantCount : 0,
                                                 Clock::instance().now(), std::nullopt};
        }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<GroupCallParticipantResult> GroupVoiceRooms::endRoom(QString roomId)
{
    const auto self = shared_from_this();
    _context->ensureActive();
    const std::optional<qint64> conversation = _conversationOfRoom(roomId);
    const Request<GroupCallParticipantResult> end = [roomId](TalvoProtocolClient &client) {
        return CallRequests::endGroupCallRoom(client, roomId);
    };
    const RoomExit exit = co_await _exitRoom(roomId, end);
    const std::exception_ptr failure = exit.failure;
    if (!failure) {
        // Removed without waiting for the push; when that arrives, it finds no such room and
        // changes nothing.
        _removeByRoomId(roomId);
        co_return exit.result;
    }
    if (conversation && isRecoverableClientError(failure)) {
        const bool stillLive = co_await syncRoomForConversation(*conversation);
        // No live room after the sync means the end took effect. The sync asks about the
        // conversation and not the room id, so a newer room there also leaves the error standing.
        if (!stillLive) {
            co_return GroupCallParticipantResult{roomId, *conversation, 0, Clock::instance().now(), std::nullopt};
        }
    }
    std::rethrow_exception(failure);
}

// Asks the server whether the conversation has a live room. True does not promise an entry in
// _rooms, as the replay may be late, so callers must look it up. False removes the local room with
// its media.
QCoro::Task<bool> GroupVoiceRooms::syncRoomForConversation(qint64 conversationId)
{
    const auto self = shared_from_this();
    _context->ensureActive();
    const Request<bool> askLive = [conversationId](TalvoProtocolClient &client) {
        return CallRequests::syncGroupCallRoom(client, conversationId);
    };
    const bool live = co_await _ask<bool>(askLive);
    if (live) {
        co_await _waitForReplay(conversationId);
        co_return true;
    }
    const std::optional<ActiveGroupVoiceRoom> gone = roomForConversation(conversationId);
    if (gone) {
        // Removed before the wait, so code running during the disconnect no longer finds the room.
        // The pending connect and access are cleared by hand, since _removeByRoomId needs the
        // entry.
        _rooms.remove(conversationId);
        co_await _disconnectIfIn(gone->roomId);
        if (_pendingConnect && _pendingConnect->roomId == gone->roomId) {
            _pendingConnect.reset();
        }
        _forgetMedia(gone->roomId);
        _context->announceGroupVoiceRooms();
    }
    co_return false;
}

// Waits until the conversation has a room with at least one participant, or until replayWait is
// over. A room already known with participants ends the wait at once, without a newer push.
QCoro::Task<> GroupVoiceRooms::_waitForReplay(qint64 conversationId)
{
    // The check below captures a bare this and runs from the subscription during the wait, so the
    // object must be held here.
    const auto self = shared_from_this();
    const auto fresh = [this, conversationId] {
        const auto room = _rooms.constFind(conversationId);
        return room != _rooms.constEnd() && !room->participants.isEmpty();
    };
    if (fresh()) {
        co_return;
    }
    const Completer<bool> done;
    // Either the replay or the timer, whichever comes first; the other finds the wait done.
    const auto finish = [done] {
        // The captured completer is const inside this lambda, so a copy is completed; this relies
        // on copies sharing one state.
        Completer<bool> completing = done;
        if (!completing.isCompleted()) {
            completing.complete(true);
        }
    };
    // Nothing is awaited between the check above and this subscription, so no announcement handled
    // on this thread can slip in between.
    const Subscription listening = _context->streams().groupVoiceRooms.stream().listen([fresh, finish]() mutable {
        if (fresh()) {
            finish();
        }
    });
    const std::unique_ptr<TimerHandle> timer = Clock::instance().schedule(replayWait, finish);
    co_await done;
}
