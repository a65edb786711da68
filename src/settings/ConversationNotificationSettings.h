#pragma once

#include "platform/OrderedJsonObject.h"
#include "settings/ConversationNotificationOverride.h"

#include <QJsonObject>
#include <QMap>

// The conversations whose notification switches differ from the default, by conversation id.
struct ConversationNotificationSettings
{
    QMap<qint64, ConversationNotificationOverride> conversations;

    OrderedJsonObject toJson() const;
    // Malformed entries are skipped; the list of muted ids older versions wrote is folded in.
    static ConversationNotificationSettings fromJson(const QJsonObject &json);
};
