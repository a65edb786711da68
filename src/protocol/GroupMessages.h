#pragma once

#include "protocol/TlvMap.h"

#include <QString>

#include <optional>

// A member of a group, or a subscriber of a channel.
struct GroupMember
{
    qint64 uin = 0;
    QString displayName;
    int role = 0; // 0 member (a subscriber in a channel), 1 admin, 2 owner
    std::optional<QString> avatarRef;
    bool canSendMessages = true;
    bool banned = false;
    bool isActive = true;

    static GroupMember fromTlv(const TlvMap &fields);

    friend bool operator==(const GroupMember &, const GroupMember &) = default;
};

// A new group as the server created it.
struct CreateGroupResult
{
    qint64 conversationId = 0;
    QString title;

    static CreateGroupResult fromTlv(const TlvMap &fields);

    friend bool operator==(const CreateGroupResult &, const CreateGroupResult &) = default;
};

// A new channel as the server created it.
struct CreateChannelResult
{
    qint64 conversationId = 0;
    QString title;

    static CreateChannelResult fromTlv(const TlvMap &fields);

    friend bool operator==(const CreateChannelResult &, const CreateChannelResult &) = default;
};
