#pragma once

#include "protocol/TlvMap.h"

// Who may call the user: the server's policy for one UIN.
struct CallPrivacyPolicyEntry
{
    qint64 uin = 0;
    int policy = 0; // 0 allow, 1 blocked, 2 invisible

    static CallPrivacyPolicyEntry fromTlv(const TlvMap &fields);

    friend bool operator==(const CallPrivacyPolicyEntry &, const CallPrivacyPolicyEntry &) = default;
};
