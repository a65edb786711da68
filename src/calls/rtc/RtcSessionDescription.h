#pragma once

#include <QString>

#include <optional>

enum class RtcSdpType { offer, answer };

// An offer or answer with its SDP text.
struct RtcSessionDescription
{
    RtcSdpType type = RtcSdpType::offer;
    QString sdp;

    friend bool operator==(const RtcSessionDescription &, const RtcSessionDescription &) = default;
};

// An ICE candidate line with the media section it belongs to.
struct RtcIceCandidate
{
    QString candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;

    friend bool operator==(const RtcIceCandidate &, const RtcIceCandidate &) = default;
};

// What an offer or answer asks to receive besides the local tracks.
struct RtcOfferOptions
{
    bool offerToReceiveAudio = true;
    bool offerToReceiveVideo = false;
};
