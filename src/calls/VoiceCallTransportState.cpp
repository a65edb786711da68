/*
 * Turns a media state into fixed text that matches its enumerator's spelling.
 */
#include "calls/VoiceCallTransportState.h"

QString voiceCallTransportStateName(VoiceCallTransportState state)
{
    switch (state) {
    case VoiceCallTransportState::idle:
        return QStringLiteral("idle");
    case VoiceCallTransportState::preparing:
        return QStringLiteral("preparing");
    case VoiceCallTransportState::waitingRemote:
        return QStringLiteral("waitingRemote");
    case VoiceCallTransportState::connecting:
        return QStringLiteral("connecting");
    case VoiceCallTransportState::connected:
        return QStringLiteral("connected");
    case VoiceCallTransportState::failed:
        return QStringLiteral("failed");
    }
    // Reached only by a value outside the enumeration; with no default label, compilers can warn
    // when a new state lacks a case.
    return QString();
}
