/*
 * Declares the record of notification switches that its store holds in memory and saves as JSON. A
 * change is described by Changes and applied by copyWith, which returns a new record and leaves
 * the old one as it was. A new switch needs a field in both structs and a line in each of the
 * three methods.
 */
#pragma once

#include "platform/OrderedJsonObject.h"

#include <QJsonObject>

#include <optional>

// Which notifications, sounds and unread badge counts the user wants; every switch starts on.
struct NotificationPreferences
{
    // The switches a copy changes; a switch left unset keeps its value.
    struct Changes
    {
        // Optional rather than plain bool, so that "turn off" (false) and "leave alone" (unset)
        // stay distinct.
        std::optional<bool> directMessagesEnabled = std::nullopt;
        std::optional<bool> groupMessagesEnabled = std::nullopt;
        std::optional<bool> channelMessagesEnabled = std::nullopt;
        std::optional<bool> outgoingSoundEnabled = std::nullopt;
        std::optional<bool> incomingSoundEnabled = std::nullopt;
        std::optional<bool> incomingVibrationEnabled = std::nullopt;
        std::optional<bool> incomingPopupEnabled = std::nullopt;
        std::optional<bool> callSoundEnabled = std::nullopt;
        std::optional<bool> badgeCountPersonal = std::nullopt;
        std::optional<bool> badgeCountGroups = std::nullopt;
        std::optional<bool> badgeCountChannels = std::nullopt;
    };

    // These defaults must agree with fromJson, which reads a missing key as on.
    bool directMessagesEnabled = true;
    bool groupMessagesEnabled = true;
    bool channelMessagesEnabled = true;
    bool outgoingSoundEnabled = true;
    bool incomingSoundEnabled = true;
    bool incomingVibrationEnabled = true;
    bool incomingPopupEnabled = true;
    bool callSoundEnabled = true;
    bool badgeCountPersonal = true;
    bool badgeCountGroups = true;
    bool badgeCountChannels = true;

    NotificationPreferences copyWith(const Changes &changes) const;
    OrderedJsonObject toJson() const;
    static NotificationPreferences fromJson(const QJsonObject &json);
};
