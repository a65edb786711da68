/*
 * Carries one participant from join to leave. The constructor sends the join response, starts the
 * peers and enters the room; from then on _onMessage parses each frame and _handle passes it to
 * the track methods here or to the peers. Whatever alters _info goes through _changed, which
 * raises the version and announces the result to the room. The peers report back through callbacks
 * that forward audio, tell who speaks and mark the participant active. Every way out, whether a
 * leave message, a protocol error, a closed socket or a removal by the server, ends in _end, which
 * acts once.
 */
#include "server/mediaroom/MediaRoomSession.h"

#include "platform/Clock.h"
#include "platform/FormatException.h"
#include "server/mediaroom/MediaRoom.h"

#include <QWebSocket>

namespace devserver {

MediaRoomSession::MediaRoomSession(QWebSocket *socket, const MediaRoomGrant &grant, const QString &sid, MediaRoom &room,
                                   QObject *parent)
    : QObject(parent), _socket(socket), _room(room)
{
    socket->setParent(this);
    _info.set_sid(sid.toStdString());
    _info.set_identity(grant.identity.toStdString());
    _info.set_name(grant.identity.toStdString());
    _info.set_state(livekit::ParticipantInfo::JOINED);
    // Milliseconds cut to whole seconds: 1700000000999 becomes 1700000000.
    _info.set_joined_at(Clock::instance().nowMs() / 1000);
    _info.set_joined_at_ms(Clock::instance().nowMs());
    _info.set_version(1);
    _info.set_is_publisher(true);
    _info.set_client_protocol(protocolVersion);
    for (auto it = grant.attributes.begin(); it != grant.attributes.end(); ++it) {
        (*_info.mutable_attributes())[it.key().toStdString()] = it.value().toStdString();
    }
    auto *permission = _info.mutable_permission();
    permission->set_can_subscribe(true);
    permission->set_can_publish(true);
    permission->set_can_publish_data(true);

    // Once the session has ended, its room may be gone (the last one out removes it) while its
    // connections still report until they are torn down: those reports go nowhere.
    _peers = new MediaRoomPeers({[this](const livekit::SignalResponse &response) { send(response); },
                                 [this] {
                                     if (!_ended) {
                                         _forwardToOthers();
                                     }
                                 },
                                 [this](bool speaking, float level) {
                                     if (!_ended) {
                                         _speakingChanged(speaking, level);
                                     }
                                 },
                                 [this] {
                                     if (!_ended) {
                                         _activate();
                                     }
                                 }},
                                this);
    connect(socket, &QWebSocket::binaryMessageReceived, this, &MediaRoomSession::_onMessage);
    // The protocol is binary, so a text frame ends the session.
    connect(socket, &QWebSocket::textMessageReceived, this, [this] { abort(); });
    connect(socket, &QWebSocket::disconnected, this, &MediaRoomSession::_end);

    // The join response goes out before the speakers, the first offer and any update, so the
    // client knows the room and its own sid when those arrive.
    _sendJoin();
    // The newcomer hears everybody whose microphone is on its way, from its first offer on, and
    // learns who speaks already.
    livekit::SignalResponse speakers;
    for (MediaRoomSession *other : _room.sessions()) {
        // Covers those whose audio came before this join. For the others, _forwardToOthers reaches
        // this session once their first packet arrives, as it is in the room by then.
        if (other->peers().audioHasArrived()) {
            _peers->forward(other->sid(), other->peers().audio());
        }
        if (other->speaking()) {
            *speakers.mutable_speakers_changed()->add_speakers() = *other->speaking();
        }
    }
    if (speakers.has_speakers_changed()) {
        send(speakers);
    }
    // Needed when nobody's audio was forwarded above, as forward starts the negotiation itself.
    // While an exchange is running it merely asks for another one.
    _peers->start();
    // Entered this late so that the loop above does not forward the newcomer its own microphone,
    // and so that the join response does not list it among the others.
    _room.add(this);
    // Everybody else learns of the newcomer.
    livekit::SignalResponse update;
    *update.mutable_update()->add_participants() = _info;
    for (MediaRoomSession *other : _room.sessions()) {
        if (other != this) {
            other->send(update);
        }
    }
}

MediaRoomSession::~MediaRoomSession()
{
    if (_socket) {
        // Disconnected first, or the abort could signal back into _end on an object that is being
        // destroyed.
        _socket->disconnect(this);
        _socket->abort();
    }
}

void MediaRoomSession::_sendJoin()
{
    livekit::SignalResponse response;
    livekit::JoinResponse *join = response.mutable_join();
    *join->mutable_room() = _room.info();
    // The newcomer is not in the room's list yet, hence the one more: with two sessions present it
    // is told three.
    join->mutable_room()->set_num_participants(uint32_t(_room.sessions().size() + 1));
    *join->mutable_participant() = _info;
    for (const MediaRoomSession *other : _room.sessions()) {
        *join->add_other_participants() = other->info();
    }
    join->set_subscriber_primary(true);
    join->set_ping_interval(pingIntervalSeconds);
    join->set_ping_timeout(pingTimeoutSeconds);
    join->mutable_server_info()->set_protocol(protocolVersion);
    join->mutable_server_info()->set_version("talvo-devserver");
    send(response);
}

void MediaRoomSession::send(const livekit::SignalResponse &response)
{
    // Once the session has ended messages are dropped, so late reports from the peers need no
    // check of their own before they send.
    if (_socket && !_ended) {
        _socket->sendBinaryMessage(QByteArray::fromStdString(response.SerializeAsString()));
    }
}

void MediaRoomSession::removeWithReason(livekit::DisconnectReason reason)
{
    livekit::SignalResponse response;
    response.mutable_leave()->set_reason(reason);
    response.mutable_leave()->set_action(livekit::LeaveRequest::DISCONNECT);
    // Sent before _end, which sets the flag that makes send drop everything.
    send(response);
    if (_socket) {
        _socket->close();
    }
    _end();
}

void MediaRoomSession::abort()
{
    if (_socket) {
        _socket->abort();
    }
    _end();
}

void MediaRoomSession::_onMessage(const QByteArray &message)
{
    livekit::SignalRequest request;
    // Bytes that do not parse as a request end the session, just as a malformed description does
    // below.
    if (!request.ParseFromArray(message.constData(), int(message.size()))) {
        abort();
        return;
    }
    try {
        _handle(request);
    } catch (const FormatException &) {
        // A description or candidate that is none: the client breaks the protocol.
        abort();
    }
}

void MediaRoomSession::_handle(const livekit::SignalRequest &request)
{
    switch (request.message_case()) {
    case livekit::SignalRequest::kAddTrack:
        _addTrack(request.add_track());
        break;
    case livekit::SignalRequest::kMute:
        _mute(request.mute());
        break;
    case livekit::SignalRequest::kPingReq:
        _pong(request.ping_req());
        break;
    case livekit::SignalRequest::kOffer:
        _peers->handleOffer(request.offer());
        break;
    case livekit::SignalRequest::kAnswer:
        _peers->handleAnswer(request.answer());
        break;
    case livekit::SignalRequest::kTrickle:
        _peers->handleTrickle(request.trickle());
        break;
    case livekit::SignalRequest::kLeave:
        if (_socket) {
            _socket->close();
        }
        _end();
        break;
    // Other kinds of request, and a message with none set, are ignored and the session goes on.
    default:
        break;
    }
}

void MediaRoomSession::_addTrack(const livekit::AddTrackRequest &request)
{
    livekit::TrackInfo *track = _info.add_tracks();
    // The participant's sid is part of the track's, which keeps tracks of different participants
    // apart: PA_3 with _nextTrack at 2 gives TR_PA_3_2.
    track->set_sid(QStringLiteral("TR_%1_%2").arg(QString::fromStdString(_info.sid())).arg(_nextTrack++).toStdString());
    track->set_type(request.type());
    track->set_source(request.source());
    track->set_name(request.name());
    track->set_muted(request.muted());
    track->set_mime_type(request.type() == livekit::AUDIO ? "audio/opus" : "video/vp8");
    track->set_stream(request.stream());
    livekit::SignalResponse published;
    // The client's own id goes back with the new sid, so that it can match the response to its
    // request.
    published.mutable_track_published()->set_cid(request.cid());
    *published.mutable_track_published()->mutable_track() = *track;
    send(published);
    _changed();
}

void MediaRoomSession::_mute(const livekit::MuteTrackRequest &request)
{
    for (livekit::TrackInfo &track : *_info.mutable_tracks()) {
        // An unknown sid or a state that is already set changes nothing, so the version stays and
        // nobody is told.
        if (track.sid() == request.sid() && track.muted() != request.muted()) {
            track.set_muted(request.muted());
            _changed();
            return;
        }
    }
}

void MediaRoomSession::_pong(const livekit::Ping &ping)
{
    livekit::SignalResponse response;
    // The client's timestamp is returned unchanged, which lets it work out the round trip by its
    // own clock.
    response.mutable_pong_resp()->set_last_ping_timestamp(ping.timestamp());
    response.mutable_pong_resp()->set_timestamp(Clock::instance().nowMs());
    send(response);
}

void MediaRoomSession::_forwardToOthers()
{
    for (MediaRoomSession *other : _room.sessions()) {
        if (other != this) {
            other->peers().forward(sid(), _peers->audio());
        }
    }
}

void MediaRoomSession::_speakingChanged(bool speaking, float level)
{
    livekit::SpeakerInfo speaker;
    speaker.set_sid(_info.sid());
    speaker.set_level(level);
    speaker.set_active(speaking);
    // Kept while the participant speaks, so that a session joining in the meantime can be told;
    // cleared when it stops.
    _speaking = speaking ? std::optional(speaker) : std::nullopt;
    livekit::SignalResponse response;
    *response.mutable_speakers_changed()->add_speakers() = speaker;
    _room.broadcast(response);
}

void MediaRoomSession::_activate()
{
    // A repeated report leaves the version alone and announces nothing.
    if (_info.state() != livekit::ParticipantInfo::ACTIVE) {
        _info.set_state(livekit::ParticipantInfo::ACTIVE);
        _changed();
    }
}

void MediaRoomSession::_changed()
{
    // Raised before the announcement, so each state sent out has a higher version than the last:
    // the join carries 1, the first change 2.
    _info.set_version(_info.version() + 1);
    _room.announce(_info);
}

void MediaRoomSession::_end()
{
    if (_ended) {
        return;
    }
    // Set before anything else, so that a disconnected signal or a second call finds the session
    // ended and returns.
    _ended = true;
    // Removed first, so the loop and the announcement below reach just those who remain.
    _room.remove(this);
    for (MediaRoomSession *other : _room.sessions()) {
        other->peers().stopForwarding(sid());
    }
    _info.set_state(livekit::ParticipantInfo::DISCONNECTED);
    _info.set_version(_info.version() + 1);
    _room.announce(_info);
    // Must stay last: the server's handler may delete the room here, after which _room refers to
    // nothing.
    Q_EMIT ended(this);
}

} // namespace devserver
