#pragma once

#include "protocol/CallMessages.h"

#include <QString>

// A signal that a call engine hands to the chat service to send: an offer or answer with its
// session description, or an ICE candidate with its media line id and index.
struct CallSignalOutbound
{
    QString callId;
    CallSignalType signalType = CallSignalType::offer;
    CallSignalPayload payload;
};
