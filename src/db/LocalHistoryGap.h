#pragma once

#include <QtGlobal>

// A stretch of one conversation's seqs, both ends included, where the stored history may lack
// messages the server has: the device was not there to hear them, and no page has spoken for
// them since. Immutable.
struct LocalHistoryGap
{
    qint64 conversationId = 0;
    qint64 fromSeq = 0;
    qint64 toSeq = 0;

    friend bool operator==(const LocalHistoryGap &, const LocalHistoryGap &) = default;
};
