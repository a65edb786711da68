#pragma once

#include "protocol/TlvMap.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A message was edited.
struct EditMessageEvent
{
    qint64 conversationId = 0;
    qint64 messageId = 0;
    QString text;
    quint32 editVersion = 0;
    QDateTime editedAt;
    std::optional<QString> linkPreviewUrl;
    std::optional<QString> linkPreviewTitle;
    std::optional<QString> linkPreviewDescription;
    std::optional<QString> linkPreviewSiteName;
    std::optional<QString> linkPreviewImageRef;

    static EditMessageEvent fromTlv(const TlvMap &fields);

    friend bool operator==(const EditMessageEvent &, const EditMessageEvent &) = default;
};
