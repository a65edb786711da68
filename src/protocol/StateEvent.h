#pragma once

#include "protocol/TlvMap.h"

#include <QString>

#include <optional>

// A change of a group or channel as a whole, or of one of its members.
struct StateEvent
{
    // 10 member added, 11 member removed, 12 role changed, 13 title changed,
    // 14 sending permission changed, 15 avatar changed
    int kind = 0;
    qint64 conversationId = 0;
    int conversationType = 0; // 1 group, 2 channel
    std::optional<qint64> targetUin;
    std::optional<int> role; // 0 member or subscriber, 1 admin, 2 owner
    std::optional<QString> title;
    std::optional<QString> avatarRef;
    std::optional<bool> canSendMessages;

    static StateEvent fromTlv(const TlvMap &fields);

    friend bool operator==(const StateEvent &, const StateEvent &) = default;
};
