/*
 * Translates session descriptions, ICE candidates and ICE server lists between the signalling
 * messages and the WebRTC layer's types, and holds back candidates that come too early. The
 * conversions keep no state; those that read a peer's message throw FormatException when a
 * required part is unusable. MediaRoomCandidateGate is separate from them: it queues candidates
 * until open() and passes them to its callback from then on.
 */
#include "calls/group/MediaRoomWire.h"

#include "platform/FormatException.h"

#include <QJsonDocument>
#include <QJsonObject>

livekit::SessionDescription MediaRoomWire::toMessage(const RtcSessionDescription &description)
{
    livekit::SessionDescription message;
    message.set_type(description.type == RtcSdpType::offer ? "offer" : "answer");
    message.set_sdp(description.sdp.toStdString());
    return message;
}

RtcSessionDescription MediaRoomWire::fromMessage(const livekit::SessionDescription &message)
{
    if (message.type() == "offer") {
        return {RtcSdpType::offer, QString::fromStdString(message.sdp())};
    }
    if (message.type() == "answer") {
        return {RtcSdpType::answer, QString::fromStdString(message.sdp())};
    }
    throw FormatException(QStringLiteral("Unsupported session description type: ") + QString::fromStdString(message.type()));
}

livekit::TrickleRequest MediaRoomWire::toTrickle(const RtcIceCandidate &candidate, livekit::SignalTarget target)
{
    QJsonObject init{{QStringLiteral("candidate"), candidate.candidate}};
    // Absent fields are left out rather than written as null. The optional is tested, not its
    // value, so an index of 0 is still sent.
    if (candidate.sdpMid) {
        init.insert(QStringLiteral("sdpMid"), *candidate.sdpMid);
    }
    if (candidate.sdpMLineIndex) {
        init.insert(QStringLiteral("sdpMLineIndex"), *candidate.sdpMLineIndex);
    }
    livekit::TrickleRequest trickle;
    trickle.set_candidateinit(QJsonDocument(init).toJson(QJsonDocument::Compact).toStdString());
    trickle.set_target(target);
    return trickle;
}

RtcIceCandidate MediaRoomWire::fromTrickle(const livekit::TrickleRequest &trickle)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(trickle.candidateinit()));
    const QJsonObject init = document.object();
    const QJsonValue candidate = init.value(QStringLiteral("candidate"));
    // Unparsable text gives a null document with an empty object, so the lookup above finds
    // nothing and this check refuses it. An empty candidate string passes.
    if (!document.isObject() || !candidate.isString()) {
        throw FormatException(QStringLiteral("Malformed ICE candidate"));
    }
    RtcIceCandidate result{candidate.toString(), std::nullopt, std::nullopt};
    if (const QJsonValue mid = init.value(QStringLiteral("sdpMid")); mid.isString()) {
        result.sdpMid = mid.toString();
    }
    // toInt(-1) gives -1 for a number that is not whole, so 1.5 and -2 both leave the index unset
    // while 0 is kept.
    if (const QJsonValue index = init.value(QStringLiteral("sdpMLineIndex")); index.isDouble() && index.toInt(-1) >= 0) {
        result.sdpMLineIndex = index.toInt();
    }
    return result;
}

RtcConfiguration MediaRoomWire::configurationFrom(const google::protobuf::RepeatedPtrField<livekit::ICEServer> &servers)
{
    RtcConfiguration configuration;
    for (const livekit::ICEServer &server : servers) {
        for (const std::string &url : server.urls()) {
            RtcIceServer entry{QString::fromStdString(url), std::nullopt, std::nullopt};
            // Either value being present sets both, so a user name alone comes with an empty
            // credential, not an absent one. A server with two addresses gives two entries.
            if (!server.username().empty() || !server.credential().empty()) {
                entry.username = QString::fromStdString(server.username());
                entry.credential = QString::fromStdString(server.credential());
            }
            configuration.iceServers.append(entry);
        }
    }
    return configuration;
}

void MediaRoomCandidateGate::add(const RtcIceCandidate &candidate)
{
    if (_open) {
        _send(candidate);
    } else {
        _held.append(candidate);
    }
}

void MediaRoomCandidateGate::open()
{
    // Set before the loop, so a candidate added while the held ones go out is sent at once instead
    // of queued with nothing left to release it. The exchange empties the queue, so a second
    // open() sends nothing again.
    _open = true;
    for (const RtcIceCandidate &candidate : std::exchange(_held, {})) {
        _send(candidate);
    }
}
