#pragma once

#include "platform/OrderedJsonObject.h"
#include "settings/ContactCallPrivacy.h"

#include <QJsonObject>
#include <QMap>

// The contacts whose calls are blocked or hidden, by UIN; a contact without an entry may call.
struct ContactCallPrivacySettings
{
    // Holds only blocked and invisible; ordered by the UIN text as the file lists them.
    QMap<QString, ContactCallPrivacy> policiesByUin;

    OrderedJsonObject toJson() const;
    // Entries that name no UIN or no restricting policy are skipped.
    static ContactCallPrivacySettings fromJson(const QJsonObject &json);
};
