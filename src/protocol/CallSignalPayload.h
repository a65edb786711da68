#pragma once

#include <QString>

#include <optional>

// What one call signal carries: an offer or answer its session description, an ICE candidate
// the candidate line with its media section id and line index.
struct CallSignalPayload
{
    std::optional<QString> sdp;
    std::optional<QString> candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;
};
