#pragma once

#include "protocol/MessagingMessages.h"
#include "protocol/TlvMap.h"

#include <QList>

// One page of a conversation's history, in the order the server gave it.
struct HistoryResult
{
    QList<HistoryMessage> messages;
    bool hasMore = false; // older messages exist before this page

    static HistoryResult fromTlv(const TlvMap &fields);

    friend bool operator==(const HistoryResult &, const HistoryResult &) = default;
};
