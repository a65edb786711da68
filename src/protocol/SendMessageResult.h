#pragma once

#include "protocol/TlvMap.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The server's answer to a sent message: where it now stands, and the link preview the server made.
struct SendMessageResult
{
    qint64 messageId = 0;
    qint64 seq = 0;
    QDateTime createdAt;
    qint64 conversationId = 0;
    std::optional<QString> linkPreviewUrl;
    std::optional<QString> linkPreviewTitle;
    std::optional<QString> linkPreviewDescription;
    std::optional<QString> linkPreviewSiteName;
    std::optional<QString> linkPreviewImageRef;

    static SendMessageResult fromTlv(const TlvMap &fields);

    friend bool operator==(const SendMessageResult &, const SendMessageResult &) = default;
};
