#include "settings/ContactCallPrivacyStore.h"

ContactCallPrivacyStore &ContactCallPrivacyStore::instance()
{
    static ContactCallPrivacyStore store;
    return store;
}

ContactCallPrivacyStore::ContactCallPrivacyStore()
    : JsonSettingsStore(QStringLiteral("contact-call-privacy-settings.json"))
{}

ContactCallPrivacy ContactCallPrivacyStore::policyForUin(const QString &uin) const
{
    return current().policiesByUin.value(uin, ContactCallPrivacy::allow);
}

QCoro::Task<> ContactCallPrivacyStore::setPolicy(const QString &uin, ContactCallPrivacy privacy)
{
    ContactCallPrivacySettings next = current();
    if (privacy == ContactCallPrivacy::allow) {
        next.policiesByUin.remove(uin);
    } else {
        next.policiesByUin.insert(uin, privacy);
    }
    return save(std::move(next));
}
