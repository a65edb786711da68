/*
 * Works out the closed seq range one history page proves complete, setting just the ends that the
 * cursor or the page itself bounds and leaving the others at the stretch's defaults.
 */
#include "chat/PageCoverage.h"

#include <algorithm>

std::optional<HistoryStretch> PageCoverage::of(const HistoryResult &page, std::optional<qint64> beforeSeq)
{
    HistoryStretch stretch;
    if (beforeSeq) {
        stretch.toSeq = *beforeSeq - 1;
    }
    if (page.messages.isEmpty()) {
        if (page.hasMore) {
            return std::nullopt;
        }
        return stretch;
    }
    const auto [oldest, newest] = std::ranges::minmax_element(page.messages, {}, &HistoryMessage::seq);
    if (page.hasMore) {
        stretch.fromSeq = oldest->seq;
    }
    if (!beforeSeq) {
        stretch.toSeq = newest->seq;
    }
    // With beforeSeq 10 the upper end is 9; a page with more to come whose oldest seq is 12 would
    // span 12 to 9, so it gives none.
    if (stretch.fromSeq > stretch.toSeq) {
        return std::nullopt;
    }
    return stretch;
}
