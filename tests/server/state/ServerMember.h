#pragma once

#include <QtGlobal>

namespace devserver {

// One member of a conversation: a participant of a private conversation, the owner or assignee
// of a task, a member or subscriber of a group or channel.
struct ServerMember
{
    static constexpr int member = 0; // a subscriber in a channel
    static constexpr int admin = 1;
    static constexpr int owner = 2;

    qint64 uin = 0;
    int role = member;
    bool canSend = true; // the group's sending policy for this member
    bool banned = false;
    bool active = true;

    friend bool operator==(const ServerMember &, const ServerMember &) = default;
};

} // namespace devserver
