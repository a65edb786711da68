#pragma once

#include "calls/rtc/RtcConfiguration.h"
#include "calls/rtc/RtcSessionDescription.h"

#include "livekit_rtc.pb.h"

#include <QList>

#include <functional>

// How the media server's signalling messages carry the WebRTC layer's values, for the room client
// and for the development server's media room server alike.
namespace MediaRoomWire {

// A description as the protocol carries it: "offer" or "answer" and the SDP text.
livekit::SessionDescription toMessage(const RtcSessionDescription &description);
// Throws FormatException for a type other than "offer" or "answer".
RtcSessionDescription fromMessage(const livekit::SessionDescription &message);

// A candidate as the JSON of a browser's RTCIceCandidateInit ("candidate", "sdpMid",
// "sdpMLineIndex"), for the connection `target` names.
livekit::TrickleRequest toTrickle(const RtcIceCandidate &candidate, livekit::SignalTarget target);
// Throws FormatException for a candidate that is not such JSON.
RtcIceCandidate fromTrickle(const livekit::TrickleRequest &trickle);

// The ICE servers of a join response: one entry per address, each with the server's credentials.
RtcConfiguration configurationFrom(const google::protobuf::RepeatedPtrField<livekit::ICEServer> &servers);

} // namespace MediaRoomWire

// Holds a connection's own candidates until its description has gone out (the other side cannot
// place a candidate before it), then passes each on as it comes.
class MediaRoomCandidateGate
{
public:
    explicit MediaRoomCandidateGate(std::function<void(const RtcIceCandidate &)> send) : _send(std::move(send)) {}

    void add(const RtcIceCandidate &candidate);
    // The description went out: the held candidates follow it, later ones go at once.
    void open();

private:
    std::function<void(const RtcIceCandidate &)> _send;
    QList<RtcIceCandidate> _held;
    bool _open = false;
};
