#include "settings/ConversationNotificationOverride.h"

#include "settings/SettingsJson.h"

ConversationNotificationOverride ConversationNotificationOverride::copyWith(const Changes &changes) const
{
    ConversationNotificationOverride copy = *this;
    copy.muted = changes.muted.value_or(muted);
    copy.soundEnabled = changes.soundEnabled.value_or(soundEnabled);
    copy.vibrationEnabled = changes.vibrationEnabled.value_or(vibrationEnabled);
    copy.popupEnabled = changes.popupEnabled.value_or(popupEnabled);
    return copy;
}

OrderedJsonObject ConversationNotificationOverride::toJson() const
{
    return OrderedJsonObject()
        .insert(u"muted", muted)
        .insert(u"sound_enabled", soundEnabled)
        .insert(u"vibration_enabled", vibrationEnabled)
        .insert(u"popup_enabled", popupEnabled);
}

ConversationNotificationOverride ConversationNotificationOverride::fromJson(const QJsonObject &json)
{
    ConversationNotificationOverride value;
    value.muted = SettingsJson::flagDefaultFalse(json, u"muted");
    value.soundEnabled = SettingsJson::flagDefaultTrue(json, u"sound_enabled");
    value.vibrationEnabled = SettingsJson::flagDefaultTrue(json, u"vibration_enabled");
    value.popupEnabled = SettingsJson::flagDefaultTrue(json, u"popup_enabled");
    return value;
}
