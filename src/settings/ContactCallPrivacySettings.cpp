#include "settings/ContactCallPrivacySettings.h"

namespace {
const QString policiesKey = QStringLiteral("policies_by_uin");
}

OrderedJsonObject ContactCallPrivacySettings::toJson() const
{
    OrderedJsonObject policies;
    for (auto it = policiesByUin.cbegin(); it != policiesByUin.cend(); ++it) {
        policies.insert(it.key(), contactCallPrivacyName(it.value()));
    }
    return OrderedJsonObject().insert(policiesKey, policies);
}

ContactCallPrivacySettings ContactCallPrivacySettings::fromJson(const QJsonObject &json)
{
    ContactCallPrivacySettings value;
    const QJsonObject policies = json.value(policiesKey).toObject();
    for (auto it = policies.constBegin(); it != policies.constEnd(); ++it) {
        const QString uin = it.key().trimmed();
        if (uin.isEmpty() || !it.value().isString()) {
            continue;
        }
        const auto privacy = contactCallPrivacyFromName(it.value().toString().trimmed());
        if (privacy && *privacy != ContactCallPrivacy::allow) {
            value.policiesByUin.insert(uin, *privacy);
        }
    }
    return value;
}
