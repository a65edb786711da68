#pragma once

#include <QString>

#include <optional>

// The optional parts of storing a conversation: a value that is not given keeps the stored one.
struct ConversationUpsert
{
    std::optional<QString> peerUin{};
    std::optional<int> channelRole{};
    std::optional<int> groupRole{};
    std::optional<bool> canSendMessages{};
    std::optional<bool> isBot{};
    bool touchUpdatedAt = true;
};
