#pragma once

#include "db/HistoryStretch.h"
#include "db/LocalStoredMessageInsert.h"

#include <QList>

#include <optional>

// One page of a conversation's server history as it is stored: the messages it resolved to, and
// the stretch of seqs the page spoke for (none when it spoke for none), which closes the recorded
// gaps there even when no message of it could be stored.
struct LocalHistoryPage
{
    qint64 conversationId = 0;
    QList<LocalStoredMessageInsert> messages;
    std::optional<HistoryStretch> covers;

    friend bool operator==(const LocalHistoryPage &, const LocalHistoryPage &) = default;
};
