#pragma once

#include "protocol/TlvMap.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A user as a lookup or the contact list gives it.
struct ContactInfo
{
    qint64 uin = 0;
    QString displayName;
    std::optional<QString> username;
    std::optional<QString> avatarRef;
    bool isBot = false;
    bool isOnline = false;
    std::optional<QDateTime> lastSeenAt;

    // The reply to a user lookup: never online, no last-seen time.
    static ContactInfo fromUserReply(const TlvMap &fields);
    // One item of the contact list; a last-seen time of 0 or below counts as none.
    static ContactInfo fromContactItem(const TlvMap &fields);

    friend bool operator==(const ContactInfo &, const ContactInfo &) = default;
};
