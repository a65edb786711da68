#pragma once

#include "protocol/TlvMap.h"

// Someone started or stopped typing in a conversation.
struct TypingEvent
{
    qint64 conversationId = 0;
    qint64 uin = 0;
    bool isTyping = false;

    static TypingEvent fromTlv(const TlvMap &fields);

    friend bool operator==(const TypingEvent &, const TypingEvent &) = default;
};
