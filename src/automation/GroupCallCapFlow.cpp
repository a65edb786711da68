/*
 * Drives one member through a group voice room: find the conversation by title, get or await the
 * room, join it, wait for media with enough participants, then record success. The host role
 * creates the room when none is live and later ends it; other roles wait for a room to appear and
 * leave the flow after it ends. Progress is polled from the services in the flow context against a
 * deadline per wait, and a missed deadline is thrown as a TimeoutException. The state written at
 * each step carries the values gathered so far, so the order of the steps decides what a reader of
 * the state sees.
 */
#include "automation/GroupCallCapFlow.h"

#include "net/TimeoutException.h"
#include "platform/Clock.h"

using namespace std::chrono_literals;

namespace {

// A reconnecting link still counts as up, so a short drop while the last participants arrive does
// not hold back a wait whose participant count is already reached.
bool isMediaUp(GroupCallMediaConnectionState state)
{
    return state == GroupCallMediaConnectionState::connected || state == GroupCallMediaConnectionState::reconnecting;
}

// Waits that poll ask the server again; those requests may fail while the wait goes on.
QCoro::Task<> ignoringFailure(QCoro::Task<> request)
{
    // The failure surfaces at the co_await, so the await has to be inside the try. The caller's
    // loop then looks at the local state again and its deadline stays the one limit.
    try {
        co_await std::move(request);
    } catch (...) {}
}

} // namespace

// Only the stored title is trimmed, so a `title` argument with outer spaces matches nothing. A
// group without a title compares as empty text. With two groups of the same title the earlier one
// in the list wins.
std::optional<LocalConversation> GroupCallCapFlow::findGroup(const QList<LocalConversation> &conversations,
                                                             const QString &title)
{
    for (const LocalConversation &conversation : conversations) {
        if (conversation.type() == LocalConversation::typeGroup
            && conversation.title().value_or(QString()).trimmed() == title) {
            return conversation;
        }
    }
    return std::nullopt;
}

// Being [[noreturn]], this can stand as the last statement of the waiting coroutines, which have
// no value to return once their deadline has passed.
void GroupCallCapFlow::_timedOut(const QString &what) const
{
    throw TimeoutException(QStringLiteral("Timed out waiting for ") + what + QStringLiteral(" (") + _context.role()
                               + QStringLiteral(")."),
                           waitTimeout);
}

QCoro::Task<> GroupCallCapFlow::run()
{
    AutomationRecorder &recorder = _context.recorder;
    const DesktopAutomationConfig &config = recorder.config();
    recorder.trace(QStringLiteral("group_call_cap start role=") + config.role + QStringLiteral(" expected=")
                   + config.expectedRoles.join(u','));
    const qint64 conversationId = co_await _waitForConversation(config.groupTitle);
    recorder.trace(QStringLiteral("group_call_cap conversation role=") + config.role + QStringLiteral(" conv=")
                   + QString::number(conversationId));
    const ActiveGroupVoiceRoom found = co_await _ensureGroupRoom(conversationId);
    const QString roomId = found.roomId;
    AutomationRunValues values;
    values.uin = _context.session.uin;
    values.conversationId = conversationId;
    values.roomId = roomId;
    // A member that is already in the room, such as a host whose create call also joined it, skips
    // the join and the "joining_room" state.
    if (!_context.services.isJoined(found)) {
        recorder.writeState(QStringLiteral("joining_room"), values);
        co_await _context.services.joinGroupVoiceRoom(roomId);
    }
    const QString ownUin = _context.session.uin;
    AutomationServices &services = _context.services;
    // Conditions are locals: GCC 12 may destroy temporaries of a co_await expression twice.
    RoomCondition selfJoined = [roomId, ownUin](const ActiveGroupVoiceRoom &room) {
        return room.roomId == roomId && room.participants.contains(ownUin);
    };
    // A finished join request is not taken as proof: the flow goes on once the room's own
    // participant list names this account, so the counts recorded below come from a snapshot that
    // includes it.
    const ActiveGroupVoiceRoom joined =
        co_await _waitForGroupRoom(conversationId, QStringLiteral("group room self join"), std::move(selfJoined));
    const GroupCallMediaSnapshot media = co_await _waitForGroupMedia(joined.roomId);
    values.roomId = joined.roomId;
    values.participantCount = joined.participantCount;
    values.mediaParticipantCount = static_cast<int>(media.participants.size());
    recorder.writeState(QStringLiteral("connected"), values);
    if (config.role == config.hostRole) {
        // Ending the room ends it for everybody, so the host holds it open for 10 more seconds
        // after its own media is complete. Without the pause a slower member could lose the room
        // before seeing all participants.
        co_await Clock::instance().sleep(10s);
        recorder.trace(QStringLiteral("group_call_cap host_end room=") + joined.roomId + QStringLiteral(" conv=")
                       + QString::number(conversationId));
        co_await services.endGroupVoiceRoom(joined.roomId);
    }
    // The room snapshot dates from the self join and can lag behind the media: with 2 participants
    // at the join and 3 seen by the media, 3 is reported. Both values were set above, so neither
    // dereference meets an empty optional.
    values.participantCount = std::max(*values.participantCount, *values.mediaParticipantCount);
    recorder.writeState(QStringLiteral("success"), values);
    recorder.writeReport(true, values);
    // The host has ended the room by now and has nothing to wait for.
    if (config.role != config.hostRole) {
        co_await _stayUntilRoomEnds(conversationId, joined.roomId);
    }
}

QCoro::Task<> GroupCallCapFlow::_stayUntilRoomEnds(qint64 conversationId, QString roomId)
{
    // Finishing takes this member out of the room; doing so as soon as its own media saw everybody
    // would leave a slower member never seeing everybody. Its result is written already, so a room
    // that never ends only delays the finish.
    KnownRoomCondition ended = [roomId](const std::optional<ActiveGroupVoiceRoom> &room) {
        // A different room in the same conversation also means that this one is over; without the
        // id comparison a successor room would keep the member waiting.
        return !room || room->roomId != roomId;
    };
    try {
        // No sync on every poll here: while the room is known, the server is asked on every fourth
        // poll, which is enough to notice its end.
        co_await _waitForKnownRoom(conversationId, QStringLiteral("group room end"), std::move(ended), false);
    } catch (const TimeoutException &) {
        // The timeout is only traced, so the success already recorded stands. Other exceptions
        // still leave the flow.
        _context.recorder.trace(QStringLiteral("group_call_cap room_end_not_seen room=") + roomId);
    }
}

QCoro::Task<qint64> GroupCallCapFlow::_waitForConversation(QString title)
{
    Clock &clock = Clock::instance();
    // The deadline is tested at the start of a round, so a slow request or the last sleep can
    // carry the wait somewhat past its 240 seconds.
    const qint64 deadline = clock.nowMs() + waitTimeout.count();
    while (clock.nowMs() < deadline) {
        const QList<LocalConversation> stored = co_await _context.services.conversations();
        if (const auto group = findGroup(stored, title)) {
            co_return group->conversationId();
        }
        // The roster is fetched only after the stored conversations had no match, and the next
        // round reads the store again. Unlike the room polls, a failure of this request is not
        // swallowed and ends the wait.
        co_await _context.services.syncConversationRoster();
        co_await clock.sleep(AutomationWaits::pollInterval);
    }
    throw TimeoutException(QStringLiteral("Timed out waiting for group conversation \"") + title
                               + QStringLiteral("\" (") + _context.role() + QStringLiteral(")."),
                           waitTimeout);
}

// Gives the room to meet in. The host may use a room that is already live or create one; every
// other role must wait, since two members creating rooms at once could end up in different ones.
QCoro::Task<ActiveGroupVoiceRoom> GroupCallCapFlow::_ensureGroupRoom(qint64 conversationId)
{
    AutomationRecorder &recorder = _context.recorder;
    const DesktopAutomationConfig &config = recorder.config();
    AutomationRunValues values;
    values.uin = _context.session.uin;
    values.conversationId = conversationId;
    if (config.role != config.hostRole) {
        recorder.writeState(QStringLiteral("waiting_room"), values);
        RoomCondition anyRoom = [](const ActiveGroupVoiceRoom &) { return true; };
        // Any room of the conversation will do, as this member cannot know the host's room id
        // beforehand. It asks the server on every poll, so it does not depend on being told about
        // the new room.
        co_return co_await _waitForGroupRoom(conversationId, QStringLiteral("remote room replay"), std::move(anyRoom),
                                             true);
    }
    if (const auto live = _context.services.groupVoiceRoom(conversationId)) {
        co_return *live;
    }
    recorder.writeState(QStringLiteral("creating_room"), values);
    const GroupCallRoomResult created = co_await _context.services.createGroupVoiceRoom(conversationId);
    values.roomId = created.roomId;
    values.participantCount = created.participantCount;
    recorder.writeState(QStringLiteral("room_created"), values);
    const QString roomId = created.roomId;
    // The created id is matched because the local state may still lack the room or show another
    // one. The caller needs the full room record, not just the creation result.
    RoomCondition isCreated = [roomId](const ActiveGroupVoiceRoom &room) { return room.roomId == roomId; };
    co_return co_await _waitForGroupRoom(conversationId, QStringLiteral("host room create replay"),
                                         std::move(isCreated));
}

QCoro::Task<ActiveGroupVoiceRoom> GroupCallCapFlow::_waitForGroupRoom(qint64 conversationId, QString what,
                                                                      RoomCondition condition, bool syncEveryPoll)
{
    // Adapts a condition on a room to one on an optional room: an absent room never satisfies it.
    // That is what makes the dereference of the result below valid.
    KnownRoomCondition known = [condition = std::move(condition)](const std::optional<ActiveGroupVoiceRoom> &room) {
        return room && condition(*room);
    };
    const std::optional<ActiveGroupVoiceRoom> room =
        co_await _waitForKnownRoom(conversationId, std::move(what), std::move(known), syncEveryPoll);
    co_return *room;
}

QCoro::Task<std::optional<ActiveGroupVoiceRoom>>
GroupCallCapFlow::_waitForKnownRoom(qint64 conversationId, QString what, KnownRoomCondition condition,
                                    bool syncEveryPoll)
{
    Clock &clock = Clock::instance();
    const qint64 deadline = clock.nowMs() + waitTimeout.count();
    int polls = 0;
    while (clock.nowMs() < deadline) {
        // Local state is checked before anything is requested, so a condition that already holds
        // returns at once without a request or a sleep.
        const auto room = _context.services.groupVoiceRoom(conversationId);
        if (condition(room)) {
            co_return room;
        }
        ++polls;
        // A known room that does not yet satisfy the condition is refreshed on polls 4, 8, 12 and
        // so on; an unknown room, or syncEveryPoll, asks each time. The result is read from the
        // local state in the next round, not from the request.
        if (syncEveryPoll || !room || polls % 4 == 0) {
            co_await ignoringFailure(_context.services.syncGroupVoiceRoom(conversationId));
        }
        co_await clock.sleep(AutomationWaits::pollInterval);
    }
    _timedOut(what);
}

// The room id is taken by value so that the coroutine keeps its own copy while suspended. With
// three expected roles the media must be up and list at least 3 participants.
QCoro::Task<GroupCallMediaSnapshot> GroupCallCapFlow::_waitForGroupMedia(QString roomId)
{
    Clock &clock = Clock::instance();
    const qint64 deadline = clock.nowMs() + waitTimeout.count();
    const qsizetype expected = _context.recorder.config().expectedRoles.size();
    while (clock.nowMs() < deadline) {
        const auto media = _context.services.groupMediaSnapshot();
        // A snapshot of the right room that is still short of participants is simply watched. Only
        // a missing snapshot, or one of another room, leads to a connect request, so a connection
        // in progress is not asked for again on each poll.
        if (media && media->roomId == roomId) {
            if (isMediaUp(media->connectionState) && media->participants.size() >= expected) {
                co_return *media;
            }
        } else {
            co_await ignoringFailure(_context.services.ensureGroupVoiceRoomMediaConnected(roomId));
        }
        co_await clock.sleep(AutomationWaits::pollInterval);
    }
    _timedOut(QStringLiteral("group media connected"));
}
