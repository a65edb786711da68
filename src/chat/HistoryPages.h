#pragma once

#include "protocol/MessagingMessages.h"

#include <QCoroTask>

#include <optional>

// Pages of a conversation's server history, stored as they come: the newest page, or the page
// before `beforeSeq`.
class HistoryPages
{
public:
    virtual ~HistoryPages() = default;
    virtual QCoro::Task<HistoryResult> fetchHistory(qint64 conversationId, std::optional<qint64> beforeSeq) = 0;
};
