#pragma once

#include <QString>

#include <optional>

// Whether a private conversation is end-to-end encrypted, its safety number, and whether that
// number differs from the one last stored for the conversation.
struct ConversationSecuritySnapshot
{
    bool available = false;
    std::optional<QString> safetyNumber;
    bool keyChanged = false;

    static ConversationSecuritySnapshot notAvailable() { return {}; }

    friend bool operator==(const ConversationSecuritySnapshot &, const ConversationSecuritySnapshot &) = default;
};
