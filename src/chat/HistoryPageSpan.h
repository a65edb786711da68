#pragma once

#include "db/HistoryStretch.h"
#include "protocol/MessagingMessages.h"

#include <optional>

// The stretch of a conversation's sequence numbers, both ends included, that one page of its
// server history speaks for in full: the server's page holds every message the user still sees
// from its oldest item up to `beforeSeq` (the newest page: up to the end). What the page says
// beyond its oldest item depends on what is asked of it, since the server may keep a shorter
// history than the device: hence the two ways of making one.
struct HistoryPageSpan
{
    qint64 fromSeq = 0;
    qint64 toSeq = 0; // inclusive

    // Where nothing more can be fetched than the page holds, for closing the recorded gaps of the
    // stored history: from the start of the history when the server said nothing older is left
    // (nothing more can be had of the server there, whatever the device keeps from before), else
    // from the page's oldest item; up to the seq before `beforeSeq`, or for the newest page up to
    // its newest item. None for a page that says nothing: empty with more said to be older.
    static std::optional<HistoryPageSpan> ofNothingMoreToFetch(const HistoryResult &page,
                                                               std::optional<qint64> beforeSeq);

    // Where the server still keeps everything the device may hold, for removing the stored
    // messages a page lacks: a stored message in that stretch that the page lacks was deleted on
    // the server, for everyone or by the user on another device, while this device was not there
    // to hear the push. Only from the page's oldest item, even when the server has nothing older:
    // it may keep a shorter history than the device does, and its end says nothing about the
    // messages the device keeps from before. A message pushed after the server made the page is
    // newer than everything on it and is not on it either: the stretch therefore ends at
    // `newestStoredSeq`, the newest seq stored before the page was asked for. None when the page
    // speaks for no stored message: nothing was stored, or the page is empty.
    static std::optional<HistoryPageSpan> ofHistoryTheServerStillKeeps(const HistoryResult &page,
                                                                       std::optional<qint64> beforeSeq,
                                                                       std::optional<qint64> newestStoredSeq);

    // Whether the page holds a message for every seq of the span, so that no stored message there
    // can be missing from it: the usual case of the sync's one-message pages, which then cost no
    // look at the store.
    bool isFilledBy(const HistoryResult &page) const;

    HistoryStretch stretch() const { return HistoryStretch{fromSeq, toSeq}; }

    friend bool operator==(const HistoryPageSpan &, const HistoryPageSpan &) = default;
};
