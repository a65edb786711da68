/*
 * Gives each ICE mode its text name, and an empty string for a value outside the enumerators.
 */
#include "calls/VoiceCallIceMode.h"

QString voiceCallIceModeName(VoiceCallIceMode mode)
{
    switch (mode) {
    case VoiceCallIceMode::normal:
        return QStringLiteral("normal");
    case VoiceCallIceMode::relay:
        return QStringLiteral("relay");
    case VoiceCallIceMode::secureRelay:
        return QStringLiteral("secureRelay");
    }
    return QString();
}
