#pragma once

#include "platform/TalvoError.h"

// A failure of the WebRTC layer: a refused description, a missing plug-in, a closed connection.
class RtcException : public TalvoError
{
public:
    using TalvoError::TalvoError;
};
