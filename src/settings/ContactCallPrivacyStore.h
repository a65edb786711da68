#pragma once

#include "settings/ContactCallPrivacySettings.h"
#include "settings/JsonSettingsStore.h"

// Who may call the user: contacts whose calls are rejected (blocked) or ignored (invisible).
class ContactCallPrivacyStore : public JsonSettingsStore<ContactCallPrivacySettings>
{
public:
    static ContactCallPrivacyStore &instance();

    ContactCallPrivacy policyForUin(const QString &uin) const;
    // Stores the policy (allow removes the entry) and saves, also when nothing changed.
    QCoro::Task<> setPolicy(const QString &uin, ContactCallPrivacy privacy);

private:
    ContactCallPrivacyStore();
};
