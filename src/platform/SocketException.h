#pragma once

#include "platform/TalvoError.h"

// A network socket failed: the connection could not be made, or it broke.
class SocketException : public TalvoError
{
public:
    using TalvoError::TalvoError;
};
