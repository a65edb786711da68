#pragma once

#include <QString>

enum class RtcMediaKind { audio, video };

// "audio" or "video", as track kinds are written.
inline QString rtcMediaKindName(RtcMediaKind kind)
{
    return kind == RtcMediaKind::audio ? QStringLiteral("audio") : QStringLiteral("video");
}
