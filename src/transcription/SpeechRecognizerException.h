#pragma once

#include "platform/TalvoError.h"

// The offline speech recogniser failed or is not available on this machine (library missing or of
// the wrong version, a model it cannot load, a worker that crashed).
class SpeechRecognizerException : public TalvoError
{
public:
    using TalvoError::TalvoError;
};
