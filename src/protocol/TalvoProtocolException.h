#pragma once

#include "platform/TalvoError.h"

#include <optional>

// A protocol or server error. The client itself only produces protocolViolation and deviceRevoked;
// every other code comes from the server.
class TalvoProtocolException : public TalvoError
{
public:
    explicit TalvoProtocolException(const QString &message, std::optional<int> code = std::nullopt,
                                    std::optional<int> goodbyeReason = std::nullopt)
        : TalvoError(message), _code(code), _goodbyeReason(goodbyeReason) {}

    std::optional<int> code() const { return _code; }
    // Set only for errors made from the server's goodbye: its reason byte (0 when it gave none).
    std::optional<int> goodbyeReason() const { return _goodbyeReason; }

    // The codes the client makes or acts on.
    static constexpr int accessExpired = 5;     // the access token is no longer valid: refresh, then resume
    static constexpr int deviceRevoked = 5;     // made from a goodbye that says the device was revoked
    static constexpr int protocolViolation = 8; // something broke the protocol

private:
    std::optional<int> _code;
    std::optional<int> _goodbyeReason;
};
