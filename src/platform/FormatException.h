#pragma once

#include "platform/TalvoError.h"

// Malformed input: a file, payload or reply that does not follow its format.
class FormatException : public TalvoError
{
public:
    using TalvoError::TalvoError;
};
