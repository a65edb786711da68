#pragma once

#include "chat/ChatContext.h"
#include "chat/HistoryPages.h"
#include "db/LocalHistoryGap.h"
#include "db/LocalMessage.h"

#include <QCoroTask>
#include <QList>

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

    explicit HistoryGapFill(std::shared_ptr<ChatContext> context, int pagesPerRound = defaultPagesPerRound);

    void setPages(std::weak_ptr<HistoryPages> pages) { _pages = std::move(pages); }

    // Every open gap, the most lately opened first and each from its newest end, with at most
    // pagesPerRound pages in all. A gap whose page the server refuses stays open and the next one
    // goes on; a broken connection ends the round. Fails only once the service is disposed or the
    // session ended.
    QCoro::Task<> fillOpenGaps();

    // Up to `pageSize` stored messages below `beforeSeq` (the newest when none), oldest first, as
    // the screens show them: where a recorded gap lies in the stretch the page spans, that stretch
    // is fetched first (within pagesPerRead pages), so that older stored messages never show
    // straight after a hole. Offline, or when the server does not answer, the stored page as it
    // is: nothing stored is kept from the reader.
    QCoro::Task<QList<LocalMessage>> getMessagesFillingGaps(qint64 conversationId, int pageSize,
                                                            std::optional<qint64> beforeSeq);

private:
    QCoro::Task<> _fillRound();
    // Pages of one gap from its newest end, while the budget lasts; false when the connection
    // broke and the round should end.
    QCoro::Task<bool> _fill(LocalHistoryGap gap, int &budget);

    std::shared_ptr<ChatContext> _context;
    std::weak_ptr<HistoryPages> _pages;
    const int _pagesPerRound;
    bool _filling = false;
    bool _fillAgain = false;
};
