#include "settings/ContactCallPrivacy.h"

QString contactCallPrivacyName(ContactCallPrivacy privacy)
{
    switch (privacy) {
    case ContactCallPrivacy::allow:
        return QStringLiteral("allow");
    case ContactCallPrivacy::blocked:
        return QStringLiteral("blocked");
    case ContactCallPrivacy::invisible:
        return QStringLiteral("invisible");
    }
    return QStringLiteral("allow");
}

std::optional<ContactCallPrivacy> contactCallPrivacyFromName(const QString &name)
{
    for (const auto privacy : {ContactCallPrivacy::allow, ContactCallPrivacy::blocked, ContactCallPrivacy::invisible}) {
        if (name == contactCallPrivacyName(privacy)) {
            return privacy;
        }
    }
    return std::nullopt;
}
