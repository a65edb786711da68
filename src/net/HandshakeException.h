#pragma once

#include "platform/TalvoError.h"

// The TLS handshake failed, for example because the server's certificate is not trusted.
class HandshakeException : public TalvoError
{
public:
    using TalvoError::TalvoError;
};
