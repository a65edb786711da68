#pragma once

#include "platform/TalvoError.h"

// A network socket failed below the application protocol: refused, reset or closed, timed out, or a
// TLS handshake that did not verify. The text names the kind first ("Connection refused",
// "Connection closed", ...) so that callers that retry on a broken connection can recognise it.
class SocketException : public TalvoError
{
public:
    using TalvoError::TalvoError;
};
