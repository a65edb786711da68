#pragma once

#include "chat/ChatContext.h"
#include "chat/HistoryPages.h"
#include "db/LocalHistoryGap.h"
#include "db/LocalMessage.h"
#include "platform/TimerHandle.h"

#include <QCoroTask>
#include <QList>

#include <chrono>
#include <memory>
#include <optional>

// Fills the recorded gaps of the stored history (see HistoryGaps) from the server, page by page
// through the path the screens take for older pages (HistoryPages), so that deletions and edits
// on those pages apply and each page narrows its gap in the transaction that stores it. Nothing of
// this lives in memory: a gap left open by a failure, a stop or a spent budget is still recorded
// for the next round.
//
// One fill runs at a time; one asked for meanwhile makes it go round once more.
class HistoryGapFill : public std::enable_shared_from_this<HistoryGapFill>
{
public:
    static constexpr int defaultPagesPerRound = 40;
    // How many pages a screen's read may wait for before it shows what is stored.
    static constexpr int pagesPerRead = 4;
    // How long a round that ran out of pages waits before the next one goes on.
    static constexpr std::chrono::seconds pauseBetweenRounds{10};

    explicit HistoryGapFill(std::shared_ptr<ChatContext> context, int pagesPerRound = defaultPagesPerRound);

    void setPages(std::weak_ptr<HistoryPages> pages) { _pages = std::move(pages); }

    // Every open gap, the most lately opened first and each from its newest end, with at most
    // pagesPerRound pages in all, failed ones included. A gap whose page fails waits for the next
    // round while the older ones go on; a gap of a conversation the server refuses (gone, or no
    // longer the user's to read) is dropped; a broken connection ends the round (the reconnect's
    // sync fills again). A round that ran out of pages while it still filled is followed by another
    // after pauseBetweenRounds, while connected. Fails only once the service is disposed or the
    // session ended.
    QCoro::Task<> fillOpenGaps();

    // Up to `pageSize` stored messages below `beforeSeq` (the newest when none), oldest first, as
    // the screens show them: where a recorded gap lies in the stretch the page spans, that stretch
    // is fetched first (within pagesPerRead pages), so that older stored messages never show
    // straight after a hole. Offline, or when the server does not answer, the stored page as it
    // is: nothing stored is kept from the reader. A gap that a fetch left as it was is not asked
    // for again by the reads after it, until the next round of the fill.
    QCoro::Task<QList<LocalMessage>> getMessagesFillingGaps(qint64 conversationId, int pageSize,
                                                            std::optional<qint64> beforeSeq);

private:
    // What filling one gap came to.
    enum class GapOutcome {
        done,        // closed, narrowed as far as the budget went, or left as the server answered
        failed,      // its page failed: it waits for the next round
        refused,     // the server refuses its conversation: its gaps are dropped
        unreachable, // the connection broke: the round ends
    };

    QCoro::Task<> _fillRound();
    // Pages of one gap from its newest end, while the budget lasts (a failed page spends it too);
    // `progressed` is set when a page closed or narrowed it.
    QCoro::Task<GapOutcome> _fill(LocalHistoryGap gap, int &budget, bool &progressed);
    void _armNextRound();
    static QCoro::Task<> _fillLogged(std::shared_ptr<HistoryGapFill> self);

    std::shared_ptr<ChatContext> _context;
    std::weak_ptr<HistoryPages> _pages;
    const int _pagesPerRound;
    bool _filling = false;
    bool _fillAgain = false;
    std::unique_ptr<TimerHandle> _nextRound;
    // Gaps a screen's fetch left as they were, since the last round.
    QList<LocalHistoryGap> _unchangedByFetch;
};
