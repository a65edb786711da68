/*
 * Turns one page of server history into the inclusive range of seqs it answers for, and tells
 * whether the page fills that range without a hole. The functions keep no state and work from the
 * smallest and largest seq, so the order of the page's items does not matter.
 */
#include "chat/HistoryPageSpan.h"

#include <QSet>

#include <algorithm>

std::optional<HistoryPageSpan> HistoryPageSpan::ofHistoryTheServerStillKeeps(const HistoryResult &page,
                                                                             std::optional<qint64> beforeSeq,
                                                                             std::optional<qint64> newestStoredSeq)
{
    if (!newestStoredSeq) {
        return std::nullopt;
    }
    qint64 toSeq = *newestStoredSeq;
    // `beforeSeq` itself lies outside the page, hence the minus one: with 90 the newest stored,
    // `beforeSeq` 51 and 31 the oldest item, the span is 31 to 50.
    if (beforeSeq) {
        toSeq = std::min(toSeq, *beforeSeq - 1);
    }
    // Only from the page's oldest item: a server may keep less history than the device, and "nothing
    // older" then says nothing about the messages the device keeps from before.
    if (page.messages.isEmpty()) {
        return std::nullopt;
    }
    const qint64 fromSeq = std::ranges::min(page.messages, {}, &HistoryMessage::seq).seq;
    if (fromSeq > toSeq) {
        return std::nullopt;
    }
    return HistoryPageSpan{fromSeq, toSeq};
}

bool HistoryPageSpan::isFilledBy(const HistoryResult &page) const
{
    // A set, so that a repeated seq counts once: 5, 6, 6, 7 gives three distinct seqs, and 5 + 2
    // reaches a toSeq of 7.
    QSet<qint64> seqs;
    for (const HistoryMessage &message : page.messages) {
        if (message.seq >= fromSeq && message.seq <= toSeq) {
            seqs.insert(message.seq);
        }
    }
    return !seqs.isEmpty() && fromSeq + (qint64(seqs.size()) - 1) == toSeq;
}

std::optional<HistoryPageSpan> HistoryPageSpan::ofNothingMoreToFetch(const HistoryResult &page,
                                                                     std::optional<qint64> beforeSeq)
{
    HistoryPageSpan span{HistoryStretch::historyStart, HistoryStretch::historyEnd};
    if (beforeSeq) {
        span.toSeq = *beforeSeq - 1;
    }
    if (page.messages.isEmpty()) {
        if (page.hasMore) {
            return std::nullopt;
        }
        return span;
    }
    const auto [oldest, newest] = std::ranges::minmax_element(page.messages, {}, &HistoryMessage::seq);
    if (page.hasMore) {
        span.fromSeq = oldest->seq;
    }
    if (!beforeSeq) {
        span.toSeq = newest->seq;
    }
    if (span.fromSeq > span.toSeq) {
        return std::nullopt;
    }
    return span;
}
