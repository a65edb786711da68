#pragma once

#include "db/LocalConversation.h"

#include <optional>

// Whether the user may write in a conversation. The channel role is the one the page fetched,
// else the conversation's stored one.
namespace PostingRights {

// False only in a group whose sending is closed to the user.
bool group(const std::optional<LocalConversation> &conversation);
// The composer shows unless a channel role is known and is 0 or lower.
bool channelShown(const std::optional<LocalConversation> &conversation, std::optional<int> fetchedRole);
// Sending needs a known channel role of admin or owner; an unknown role counts as 0.
bool channelSend(const std::optional<LocalConversation> &conversation, std::optional<int> fetchedRole);

} // namespace PostingRights
