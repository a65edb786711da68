#pragma once

#include <QString>

// The call media's state as screens show it, in this order.
enum class VoiceCallTransportState { idle, preparing, waitingRemote, connecting, connected, failed };

// The value's name ("waitingRemote"), as diagnostics and automation files write it.
QString voiceCallTransportStateName(VoiceCallTransportState state);
