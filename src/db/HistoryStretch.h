#pragma once

#include <QtGlobal>

#include <limits>

// The seqs one page of server history speaks for in full, both ends included: no message the user
// may see lies there that the page does not hold. From the start of the history when the server
// said nothing older is left; up to the end when it was the newest page and said nothing newer.
struct HistoryStretch
{
    static constexpr qint64 historyStart = std::numeric_limits<qint64>::min();
    static constexpr qint64 historyEnd = std::numeric_limits<qint64>::max();

    qint64 fromSeq = historyStart;
    qint64 toSeq = historyEnd;

    friend bool operator==(const HistoryStretch &, const HistoryStretch &) = default;
};
