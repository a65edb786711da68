#pragma once

#include "protocol/TlvMap.h"

// The private conversation with a user, as the server opened or found it.
struct StartPmResult
{
    qint64 conversationId = 0;
    qint64 peerUin = 0;
    bool isBot = false;

    static StartPmResult fromTlv(const TlvMap &fields);

    friend bool operator==(const StartPmResult &, const StartPmResult &) = default;
};
