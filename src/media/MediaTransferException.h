#pragma once

#include "platform/TalvoError.h"

#include <QByteArray>

#include <optional>

// A media transfer failed: a snake_case code for what the client refused itself
// ("empty_attachment", "attachment_too_large", ...), or the server's text with its HTTP status.
class MediaTransferException : public TalvoError
{
public:
    explicit MediaTransferException(const QString &message, std::optional<int> statusCode = std::nullopt)
        : TalvoError(message), _statusCode(statusCode)
    {}

    const std::optional<int> &statusCode() const { return _statusCode; }

    // The error of a failed reply: the JSON body's "message" (when present and not null) or
    // "error", else the body as text, else "media_request_failed".
    static MediaTransferException fromResponse(int statusCode, const QByteArray &body);

private:
    std::optional<int> _statusCode;
};
