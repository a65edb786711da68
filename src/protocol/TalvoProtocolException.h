#pragma once

#include "platform/TalvoError.h"

#include <optional>

// A protocol or server error. The client itself only produces code 8 (something broke the protocol)
// and code 5 (a goodbye that says the device was revoked); every other code comes from the server.
class TalvoProtocolException : public TalvoError
{
public:
    explicit TalvoProtocolException(const QString &message, std::optional<int> code = std::nullopt,
                                    std::optional<int> goodbyeReason = std::nullopt)
        : TalvoError(message), _code(code), _goodbyeReason(goodbyeReason) {}

    std::optional<int> code() const { return _code; }
    // Set only for errors made from the server's goodbye: its reason byte (0 when it gave none).
    std::optional<int> goodbyeReason() const { return _goodbyeReason; }

    static constexpr int protocolViolation = 8;
    static constexpr int deviceRevoked = 5;

private:
    std::optional<int> _code;
    std::optional<int> _goodbyeReason;
};
