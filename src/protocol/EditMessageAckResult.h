#pragma once

#include "protocol/TlvMap.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The server's answer to an edit: the message's edit count and time, and its new link preview.
struct EditMessageAckResult
{
    quint32 editVersion = 0;
    QDateTime editedAt;
    std::optional<QString> linkPreviewUrl;
    std::optional<QString> linkPreviewTitle;
    std::optional<QString> linkPreviewDescription;
    std::optional<QString> linkPreviewSiteName;
    std::optional<QString> linkPreviewImageRef;

    static EditMessageAckResult fromTlv(const TlvMap &fields);

    friend bool operator==(const EditMessageAckResult &, const EditMessageAckResult &) = default;
};
