/*
 * Copies the two switches with changes applied and converts them to and from JSON. The key texts
 * in toJson and fromJson must stay the same, because a key that is not found reads as on.
 */
#include "settings/DataAndStorageSettings.h"

#include "settings/SettingsJson.h"

DataAndStorageSettings DataAndStorageSettings::copyWith(const Changes &changes) const
{
    DataAndStorageSettings copy = *this;
    // An unset change falls back to this object's own value, while a set false is applied as
    // false.
    copy.autoDownloadPhotos = changes.autoDownloadPhotos.value_or(autoDownloadPhotos);
    copy.linkPreviewsEnabled = changes.linkPreviewsEnabled.value_or(linkPreviewsEnabled);
    return copy;
}

OrderedJsonObject DataAndStorageSettings::toJson() const
{
    return OrderedJsonObject()
        .insert(u"auto_download_photos", autoDownloadPhotos)
        .insert(u"link_previews_enabled", linkPreviewsEnabled);
}

DataAndStorageSettings DataAndStorageSettings::fromJson(const QJsonObject &json)
{
    DataAndStorageSettings value;
    value.autoDownloadPhotos = SettingsJson::flagDefaultTrue(json, u"auto_download_photos");
    value.linkPreviewsEnabled = SettingsJson::flagDefaultTrue(json, u"link_previews_enabled");
    return value;
}
