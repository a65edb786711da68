#pragma once

#include "chat/ChatContext.h"
#include "db/LocalHistoryPage.h"
#include "platform/Completer.h"

#include <QCoroTask>
#include <QList>

#include <memory>

// Stores the sync's newest pages, each with its conversation's summary. A page that comes while an
// earlier store is under way waits for it and then goes with every other page that came
// meanwhile, in one job: the summaries of a busy sync cost a few database round trips, not one
// each. When such a shared job fails, each of its pages is stored again alone, so a failure stays
// with its own conversation.
class SummaryPageWriter : public std::enable_shared_from_this<SummaryPageWriter>
{
public:
    explicit SummaryPageWriter(std::shared_ptr<ChatContext> context);

    // Done once the page is stored; fails only with the failure of storing this page.
    QCoro::Task<> store(LocalHistoryPage page);

private:
    struct Waiting
    {
        LocalHistoryPage page;
        Completer<bool> stored;
    };

    QCoro::Task<> _storeWaiting();
    QCoro::Task<> _storeEachAlone(QList<Waiting> batch);

    std::shared_ptr<ChatContext> _context;
    QList<Waiting> _waiting;
    bool _storing = false;
};
