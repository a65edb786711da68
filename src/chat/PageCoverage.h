#pragma once

#include "db/HistoryStretch.h"
#include "protocol/MessagingMessages.h"

#include <optional>

// What of a conversation's history one page of it speaks for in full, for closing the recorded
// gaps of the stored history: from its oldest item, or from the start when the server said nothing
// older is left (nothing more can be had of the server then, whatever the device keeps from
// before), up to the seq before `beforeSeq`, or for the newest page up to its newest item. None
// for a page that says nothing: empty with more said to be older.
struct PageCoverage
{
    static std::optional<HistoryStretch> of(const HistoryResult &page, std::optional<qint64> beforeSeq);
};
