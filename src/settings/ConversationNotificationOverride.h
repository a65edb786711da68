#pragma once

#include "platform/OrderedJsonObject.h"

#include <QJsonObject>

#include <optional>

// One conversation's own notification switches; the default is not muted with sound, vibration and pop-ups on.
struct ConversationNotificationOverride
{
    // The switches a copy changes; a switch left unset keeps its value.
    struct Changes
    {
        std::optional<bool> muted = std::nullopt;
        std::optional<bool> soundEnabled = std::nullopt;
        std::optional<bool> vibrationEnabled = std::nullopt;
        std::optional<bool> popupEnabled = std::nullopt;
    };

    bool muted = false;
    bool soundEnabled = true;
    bool vibrationEnabled = true;
    bool popupEnabled = true;

    ConversationNotificationOverride copyWith(const Changes &changes) const;
    OrderedJsonObject toJson() const;
    static ConversationNotificationOverride fromJson(const QJsonObject &json);

    friend bool operator==(const ConversationNotificationOverride &,
                           const ConversationNotificationOverride &) = default;
};
