#pragma once

#include "platform/TalvoError.h"

// An HTTP transfer failed below the level of a reply status: no connection, a TLS failure,
// a time-out or a reply that broke off.
class NetworkException : public TalvoError
{
public:
    using TalvoError::TalvoError;
};
