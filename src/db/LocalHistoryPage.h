#pragma once

#include "db/HistoryStretch.h"
#include "db/LocalStoredMessageInsert.h"

#include <QList>

#include <optional>

// One page of a conversation's server history as it is stored: the messages it resolved to, and
// what the page said beyond them, which holds even when none of its messages could be stored.
struct LocalHistoryPage
{
    qint64 conversationId = 0;
    QList<LocalStoredMessageInsert> messages;
    // The stretch of seqs the page spoke for (none when it spoke for none): the recorded gaps there
    // close.
    std::optional<HistoryStretch> covers;
    // The newest seq the server's page held, whether or not its message could be stored: what lies
    // between the newest stored message and it is recorded as a gap, as for a message stored there.
    std::optional<qint64> newestSeq;
    // The seqs of the page's messages that could not be read for now (the connection broke while
    // their copies needed the server): the history stays open over them for the next fill.
    QList<qint64> readLater;
    // Asked for while its conversation was stored here: when the conversation is gone by the time
    // the page comes (deleted meanwhile), nothing of the page is stored.
    bool forStoredConversation = false;

    friend bool operator==(const LocalHistoryPage &, const LocalHistoryPage &) = default;
};
