/*
 * Judges posting by conversation type and role. The group check lets everything but groups through
 * and the channel checks everything but channels, so a conversation not yet loaded passes all
 * three.
 */
#include "ui/conversation/PostingRights.h"

namespace PostingRights {

namespace {

bool isChannel(const std::optional<LocalConversation> &conversation)
{
    return conversation && conversation->type() == LocalConversation::typeChannel;
}

std::optional<int> role(const LocalConversation &conversation, std::optional<int> fetchedRole)
{
    // Presence decides, not the value: a fetched role of 0 still overrides a stored role of 1.
    return fetchedRole ? fetchedRole : conversation.channelRole();
}

} // namespace

bool group(const std::optional<LocalConversation> &conversation)
{
    return !(conversation && conversation->type() == LocalConversation::typeGroup && !conversation->canSendMessages());
}

bool channelShown(const std::optional<LocalConversation> &conversation, std::optional<int> fetchedRole)
{
    if (!isChannel(conversation)) {
        return true;
    }
    const auto known = role(*conversation, fetchedRole);
    return !known || *known > 0;
}

bool channelSend(const std::optional<LocalConversation> &conversation, std::optional<int> fetchedRole)
{
    // An unknown role becomes 0 and fails here, although channelShown still shows the composer for
    // it.
    return !isChannel(conversation) || role(*conversation, fetchedRole).value_or(0) >= 1;
}

} // namespace PostingRights
