#pragma once

#include <QString>

// Which servers and candidates a call uses, in the order fallback steps through them: all
// (normal), relayed through TURN or TURNS (relay), relayed through TURNS only (secureRelay).
enum class VoiceCallIceMode { normal, relay, secureRelay };

// "normal", "relay", "secureRelay", as logs and diagnostics write it.
QString voiceCallIceModeName(VoiceCallIceMode mode);
