/*
 * Copies the eleven notification switches with changes applied and converts them to and from JSON.
 * Each switch has a line in copyWith, toJson and fromJson, and the three must be extended together
 * with the struct. The compiler does not notice a forgotten line, so the effect only shows when
 * the switch is used.
 */
#include "settings/NotificationPreferences.h"

#include "settings/SettingsJson.h"

NotificationPreferences NotificationPreferences::copyWith(const Changes &changes) const
{
    NotificationPreferences copy = *this;
    // The name inside value_or is this object's field, not the copy's. With only callSoundEnabled
    // set to false, that switch turns off and the other ten keep their values. A switch without a
    // line here would ignore its change, since the copy starts out equal to this object.
    copy.directMessagesEnabled = changes.directMessagesEnabled.value_or(directMessagesEnabled);
    copy.groupMessagesEnabled = changes.groupMessagesEnabled.value_or(groupMessagesEnabled);
    copy.channelMessagesEnabled = changes.channelMessagesEnabled.value_or(channelMessagesEnabled);
    copy.outgoingSoundEnabled = changes.outgoingSoundEnabled.value_or(outgoingSoundEnabled);
    copy.incomingSoundEnabled = changes.incomingSoundEnabled.value_or(incomingSoundEnabled);
    copy.incomingVibrationEnabled = changes.incomingVibrationEnabled.value_or(incomingVibrationEnabled);
    copy.incomingPopupEnabled = changes.incomingPopupEnabled.value_or(incomingPopupEnabled);
    copy.callSoundEnabled = changes.callSoundEnabled.value_or(callSoundEnabled);
    copy.badgeCountPersonal = changes.badgeCountPersonal.value_or(badgeCountPersonal);
    copy.badgeCountGroups = changes.badgeCountGroups.value_or(badgeCountGroups);
    copy.badgeCountChannels = changes.badgeCountChannels.value_or(badgeCountChannels);
    return copy;
}

// Every switch is written, including those still at their default. One left out here would be on
// again after the next load, because its key would be missing.
OrderedJsonObject NotificationPreferences::toJson() const
{
    return OrderedJsonObject()
        .insert(u"direct_messages_enabled", directMessagesEnabled)
        .insert(u"group_messages_enabled", groupMessagesEnabled)
        .insert(u"channel_messages_enabled", channelMessagesEnabled)
        .insert(u"outgoing_sound_enabled", outgoingSoundEnabled)
        .insert(u"incoming_sound_enabled", incomingSoundEnabled)
        .insert(u"incoming_vibration_enabled", incomingVibrationEnabled)
        .insert(u"incoming_popup_enabled", incomingPopupEnabled)
        .insert(u"call_sound_enabled", callSoundEnabled)
        .insert(u"badge_count_personal", badgeCountPersonal)
        .insert(u"badge_count_groups", badgeCountGroups)
        .insert(u"badge_count_channels", badgeCountChannels);
}

NotificationPreferences NotificationPreferences::fromJson(const QJsonObject &json)
{
    using SettingsJson::flagDefaultTrue;
    NotificationPreferences value;
    // Only a JSON false turns a switch off: a missing key, null, 0 or the text "false" all read as
    // on. The keys must match those in toJson letter for letter.
    value.directMessagesEnabled = flagDefaultTrue(json, u"direct_messages_enabled");
    value.groupMessagesEnabled = flagDefaultTrue(json, u"group_messages_enabled");
    value.channelMessagesEnabled = flagDefaultTrue(json, u"channel_messages_enabled");
    value.outgoingSoundEnabled = flagDefaultTrue(json, u"outgoing_sound_enabled");
    value.incomingSoundEnabled = flagDefaultTrue(json, u"incoming_sound_enabled");
    value.incomingVibrationEnabled = flagDefaultTrue(json, u"incoming_vibration_enabled");
    value.incomingPopupEnabled = flagDefaultTrue(json, u"incoming_popup_enabled");
    value.callSoundEnabled = flagDefaultTrue(json, u"call_sound_enabled");
    value.badgeCountPersonal = flagDefaultTrue(json, u"badge_count_personal");
    value.badgeCountGroups = flagDefaultTrue(json, u"badge_count_groups");
    value.badgeCountChannels = flagDefaultTrue(json, u"badge_count_channels");
    return value;
}
