#pragma once

#include "platform/OrderedJsonObject.h"

#include <QJsonObject>

#include <optional>

// Bytes moved by media uploads and downloads since the counters were last reset.
struct MediaUsageStats
{
    // The counters a copy changes; a counter left unset keeps its value.
    struct Changes
    {
        std::optional<qint64> uploadedBytes = std::nullopt;
        std::optional<qint64> downloadedBytes = std::nullopt;
    };

    qint64 uploadedBytes = 0;
    qint64 downloadedBytes = 0;

    MediaUsageStats copyWith(const Changes &changes) const;
    OrderedJsonObject toJson() const;
    // Throws FormatException when a counter holds something other than a number.
    static MediaUsageStats fromJson(const QJsonObject &json);
};
