#include "settings/ConversationNotificationSettings.h"

#include "platform/IntegerText.h"
#include "settings/SettingsJson.h"

#include <QJsonArray>

OrderedJsonObject ConversationNotificationSettings::toJson() const
{
    OrderedJsonObject byId;
    for (auto it = conversations.cbegin(); it != conversations.cend(); ++it) {
        byId.insert(QString::number(it.key()), it.value().toJson());
    }
    return OrderedJsonObject().insert(u"conversations", byId);
}

ConversationNotificationSettings ConversationNotificationSettings::fromJson(const QJsonObject &json)
{
    ConversationNotificationSettings value;
    const QJsonValue conversations = json.value(u"conversations");
    const QJsonObject byId = conversations.toObject();
    for (auto it = byId.constBegin(); it != byId.constEnd(); ++it) {
        const auto id = parseIntegerText(it.key());
        if (id && it.value().isObject()) {
            value.conversations.insert(*id, ConversationNotificationOverride::fromJson(it.value().toObject()));
        }
    }
    const QJsonArray legacyMuted = json.value(u"muted_conversation_ids").toArray();
    for (const QJsonValue &element : legacyMuted) {
        if (const auto id = SettingsJson::integerOrIntegerText(element)) {
            value.conversations.insert(*id, value.conversations.value(*id).copyWith({.muted = true}));
        }
    }
    return value;
}
