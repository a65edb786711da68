#pragma once

#include "protocol/TlvMap.h"

#include <QString>

#include <optional>

// One conversation of the user's roster on the server.
struct ConversationRosterEntry
{
    qint64 conversationId = 0;
    int type = 0; // 0 private, 1 group, 2 channel, 3 task
    std::optional<QString> title;
    std::optional<qint64> peerUin;
    std::optional<QString> avatarRef;
    bool isBot = false;
    std::optional<int> role; // the user's role: 0 member, 1 admin, 2 owner
    bool canSendMessages = true;

    static ConversationRosterEntry fromTlv(const TlvMap &fields);

    friend bool operator==(const ConversationRosterEntry &, const ConversationRosterEntry &) = default;
};
