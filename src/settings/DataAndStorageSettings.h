#pragma once

#include "platform/OrderedJsonObject.h"

#include <QJsonObject>

#include <optional>

// Automatic photo download and link previews; both start on.
struct DataAndStorageSettings
{
    // The switches a copy changes; a switch left unset keeps its value.
    struct Changes
    {
        std::optional<bool> autoDownloadPhotos = std::nullopt;
        std::optional<bool> linkPreviewsEnabled = std::nullopt;
    };

    bool autoDownloadPhotos = true;
    bool linkPreviewsEnabled = true;

    DataAndStorageSettings copyWith(const Changes &changes) const;
    OrderedJsonObject toJson() const;
    static DataAndStorageSettings fromJson(const QJsonObject &json);
};
