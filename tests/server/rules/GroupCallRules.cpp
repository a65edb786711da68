/*
 * Opens, joins, leaves, ends and replays voice rooms, turning each change to the stored room into
 * a reply for the asking device and pushes for the others. Checks come first, then the change,
 * then the reply and pushes, so the participant counts they carry are those after the change.
 * Pushes about a change skip the device that acted, whose reply already tells it the result; a
 * replay goes to the asking device alone. Leaving and ending work on a copy of the room, because
 * closing it removes the stored record they still have to describe.
 */
#include "server/rules/GroupCallRules.h"

#include "platform/Clock.h"
#include "protocol/FrameType.h"
#include "protocol/GroupCallParticipantEvent.h"
#include "protocol/GroupCallStateEvent.h"
#include "protocol/TlvValue.h"
#include "server/PushEncoder.h"
#include "server/ReplyEncoder.h"
#include "server/ServerRefusal.h"
#include "server/ServerStore.h"
#include "server/mediaroom/MediaRoomToken.h"


namespace devserver {

namespace {

// The room states and the participant changes use the same numbers, so what a 1 or 2 means depends
// on the push it travels in.
constexpr int started = 1;
constexpr int endedState = 2;
constexpr int joined = 1;
constexpr int left = 2;

// How long a media room token admits its holder: as long as a room may reasonably last.
constexpr qint64 tokenLifetimeSeconds = 6 * 60 * 60;

// An account's identity in the media server's rooms: the UIN after ":uin:".
QString participantIdentity(qint64 uin)
{
    // The token and reply field 9 both take the identity from here, so the two agree.
    return QStringLiteral("talvo:uin:") + QString::number(uin);
}

// The media server's access token for one account in one room; the "uin" attribute carries the UIN too.
QString accessToken(qint64 uin, const ServerRoom &room, const MediaRoomKey &key)
{
    MediaRoomGrant grant;
    grant.identity = participantIdentity(uin);
    grant.room = room.roomId;
    grant.attributes.insert(QStringLiteral("uin"), QString::number(uin));
    // The lifetime counts from the server clock: 6 * 60 * 60 is 21600 seconds, so a token signed
    // at 12:00 expires at 18:00.
    grant.notBefore = Clock::instance().now();
    grant.expires = grant.notBefore.addSecs(tokenLifetimeSeconds);
    return MediaRoomToken::sign(grant, key);
}

} // namespace

// Returns the stored room itself, so a change made through the reference changes the store. The
// conversation must be readable for the caller, or requireReadable refuses.
ServerRoom &GroupCallRules::_room(const Caller &caller, const QString &roomId)
{
    ServerRoom *room = _store.rooms().find(roomId);
    if (!room) {
        throw ServerRefusal::notFound(QStringLiteral("Room not found."));
    }
    _store.conversations().requireReadable(room->conversationId, caller.uin);
    return *room;
}

// Falls back to the participants when the conversation can no longer be found, so that they at
// least still get the pushes.
QList<qint64> GroupCallRules::_audience(const ServerRoom &room) const
{
    const ServerConversation *conversation = _store.conversations().find(room.conversationId);
    return conversation ? _store.conversations().audience(*conversation) : room.participants;
}

// Adds fields 7 to 10 together or not at all. The token is signed for the caller's own identity,
// so these fields belong in the caller's reply and never in a push to others.
void GroupCallRules::_addMediaAccess(QList<TlvField> &fields, const Caller &caller, const ServerRoom &room) const
{
    const auto &url = _store.callSettings().groupCallMediaUrl;
    if (!url) {
        return;
    }
    fields.append({7, ReplyEncoder::text(*url)});
    fields.append({8, ReplyEncoder::text(accessToken(caller.uin, room, _store.callSettings().groupCallMediaKey))});
    fields.append({9, ReplyEncoder::text(participantIdentity(caller.uin))}); // the participant's identity in the room
    fields.append({10, ReplyEncoder::text(room.roomId)});                   // the room's name on the media server
}

// Field 5 counts the room as passed in, so callers change the participant list first: after
// endRoom clears it, the count is 0.
QList<TlvField> GroupCallRules::_participantReply(const ServerRoom &room, const QDateTime &at) const
{
    return {{2, ReplyEncoder::text(room.roomId)}, {3, ReplyEncoder::id(room.conversationId)}, {4, TlvValue::time(at)},
            {5, TlvValue::uint16(quint64(room.participants.size()))}};
}

// `except` names the caller whose device is left out of the delivery. The participant count is
// read now, so the list must already be up to date.
ServerPush GroupCallRules::_statePush(const ServerRoom &room, int state, qint64 actorUin, const QDateTime &at,
                                      const QList<qint64> &accounts, const Caller &except) const
{
    const GroupCallStateEvent event{room.roomId, room.conversationId, state, actorUin, at, room.title,
                                    int(room.participants.size()), room.starterUin};
    return ServerPush::toAccounts(FrameType::groupCallState, PushEncoder::groupCallState(event), accounts, except.deviceId);
}

// `participantUin` is whom the change concerns and `actorUin` who caused it; the callers here pass
// the same UIN for both.
ServerPush GroupCallRules::_participantPush(const ServerRoom &room, int kind, qint64 participantUin, qint64 actorUin,
                                            const QDateTime &at, const QList<qint64> &accounts, const Caller &except) const
{
    const GroupCallParticipantEvent event{room.roomId, room.conversationId, kind, participantUin, actorUin, at,
                                          int(room.participants.size())};
    return ServerPush::toAccounts(FrameType::groupCallParticipant, PushEncoder::groupCallParticipant(event), accounts,
                                  except.deviceId);
}

RequestOutcome GroupCallRules::createRoom(const Caller &caller, qint64 conversationId)
{
    const ServerConversation &conversation = _store.conversations().requireReadable(conversationId, caller.uin);
    if (!conversation.isGroupOrChannel()) {
        throw ServerRefusal::malformed(QStringLiteral("Group voice rooms belong to groups and channels."));
    }
    // This check keeps the one-room rule, on which syncRoom relies when it looks a room up by its
    // conversation.
    if (_store.rooms().findByConversation(conversationId)) {
        throw ServerRefusal::conflict(QStringLiteral("A group voice room is already active in this conversation."));
    }
    ServerRoom room;
    room.conversationId = conversationId;
    room.title = conversation.title;
    room.starterUin = caller.uin;
    room.startedAt = Clock::instance().now();
    room.participants = {caller.uin};
    // The room id must be read from the record that open returns, as the local one was never given
    // an id.
    const ServerRoom &opened = _store.rooms().open(room);
    QList<TlvField> reply{{2, ReplyEncoder::text(opened.roomId)}, {3, ReplyEncoder::id(conversationId)},
                          {4, ReplyEncoder::text(opened.title)}, {5, TlvValue::time(opened.startedAt)},
                          {6, TlvValue::uint16(quint64(opened.participants.size()))}};
    _addMediaAccess(reply, caller, opened);
    const QList<qint64> audience = _audience(opened);
    // Two pushes with the same time and audience: the room first, then its starter as the first
    // participant.
    return RequestOutcome::replied(reply, {_statePush(opened, started, caller.uin, opened.startedAt, audience, caller),
                                           _participantPush(opened, joined, caller.uin, caller.uin, opened.startedAt,
                                                            audience, caller)});
}

RequestOutcome GroupCallRules::joinRoom(const Caller &caller, const QString &roomId)
{
    ServerRoom &room = _room(caller, roomId);
    const QDateTime at = Clock::instance().now();
    QList<ServerPush> pushes;
    // Joining again, say from a second device of the same account, adds no entry and pushes
    // nothing, but the reply still brings a freshly signed token.
    if (!room.participants.contains(caller.uin)) {
        room.participants.append(caller.uin);
        pushes.append(_participantPush(room, joined, caller.uin, caller.uin, at, _audience(room), caller));
    }
    QList<TlvField> reply = _participantReply(room, at);
    _addMediaAccess(reply, caller, room);
    return RequestOutcome::replied(reply, pushes);
}

RequestOutcome GroupCallRules::leaveRoom(const Caller &caller, const QString &roomId)
{
    // Only the room has to exist here. Read access is not asked for, so a participant who has lost
    // it can still leave.
    ServerRoom *found = _store.rooms().find(roomId);
    if (!found) {
        throw ServerRefusal::notFound(QStringLiteral("Room not found."));
    }
    ServerRoom room = *found; // may close below
    const QDateTime at = Clock::instance().now();
    QList<ServerPush> pushes;
    // A caller who was not in the room removes 0 entries and gets an ordinary reply, with no push
    // and no change to the store.
    if (room.participants.removeAll(caller.uin) > 0) {
        const QList<qint64> audience = _audience(room);
        pushes.append(_participantPush(room, left, caller.uin, caller.uin, at, audience, caller));
        if (room.participants.isEmpty()) {
            _store.rooms().close(roomId);
            pushes.append(_statePush(room, endedState, caller.uin, at, audience, caller));
        } else {
            // So far only the copy has lost the participant; this writes the shorter list back to
            // the live room.
            found->participants = room.participants;
        }
    }
    return RequestOutcome::replied(_participantReply(room, at), pushes);
}

RequestOutcome GroupCallRules::endRoom(const Caller &caller, const QString &roomId)
{
    ServerRoom room = _room(caller, roomId);
    // The pointer needs no check because _room has just required this conversation.
    const ServerConversation &conversation = *_store.conversations().find(room.conversationId);
    if (room.starterUin != caller.uin && !_store.conversations().isModerator(conversation, caller.uin)) {
        throw ServerRefusal::permissionDenied();
    }
    _store.rooms().close(roomId);
    // Participants get no separate "left" pushes; the one ended push with a count of 0 covers them
    // all.
    room.participants.clear();
    const QDateTime at = Clock::instance().now();
    return RequestOutcome::replied(_participantReply(room, at),
                                   {_statePush(room, endedState, caller.uin, at, _audience(room), caller)});
}

RequestOutcome GroupCallRules::syncRoom(const Caller &caller, qint64 conversationId)
{
    _store.conversations().requireReadable(conversationId, caller.uin);
    const ServerRoom *room = _store.rooms().findByConversation(conversationId);
    if (!room) {
        return RequestOutcome::replied({{3, TlvValue::flag(false)}});
    }
    // The replay goes to the asking device alone.
    auto toDevice = [&caller](ServerPush push) {
        // Keeps the type and payload of a push and replaces its delivery with the caller's device.
        return ServerPush::toDevice(push.type, push.payload, {caller.uin}, caller.deviceId);
    };
    const Caller nobody;
    QList<ServerPush> pushes{toDevice(_statePush(*room, started, room->starterUin, room->startedAt, {caller.uin}, nobody))};
    // Everyone is replayed as joining at the room's start time, not at the moment they really
    // joined. A room with three participants yields four pushes: one state and three joins.
    for (const qint64 uin : room->participants) {
        pushes.append(toDevice(_participantPush(*room, joined, uin, uin, room->startedAt, {caller.uin}, nobody)));
    }
    return RequestOutcome::replied({{3, TlvValue::flag(true)}}, pushes);
}

} // namespace devserver
