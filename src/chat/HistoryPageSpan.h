#pragma once

#include "protocol/MessagingMessages.h"

#include <optional>

// The stretch of a conversation's sequence numbers that one history page speaks for in full.
// The server's page holds every message the user still sees from its oldest item up to `beforeSeq`
// (the newest page: up to the end), so a stored message in that stretch that the page lacks was
// deleted on the server, for everyone or by the user on another device, while this device was not
// there to hear the push. Below the page's oldest item nothing is said, even when the server has
// nothing older: it may keep a shorter history than the device does.
//
// A message pushed after the server made the page is newer than everything on it and is not on it
// either: the stretch therefore ends at the newest seq stored before the page was asked for.
struct HistoryPageSpan
{
    qint64 fromSeq = 0;
    qint64 toSeq = 0; // inclusive

    // None when the page speaks for no stored message: nothing was stored, or the page is empty.
    static std::optional<HistoryPageSpan> of(const HistoryResult &page, std::optional<qint64> beforeSeq,
                                             std::optional<qint64> newestStoredSeq);

    // Whether the page holds a message for every seq of the span, so that no stored message there
    // can be missing from it: the usual case of the sync's one-message pages, which then cost no
    // look at the store.
    bool isFilledBy(const HistoryResult &page) const;

    friend bool operator==(const HistoryPageSpan &, const HistoryPageSpan &) = default;
};
