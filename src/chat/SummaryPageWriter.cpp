/*
 * Collects pages from concurrent callers and stores them through one loop at a time, with a
 * completer per page to hand each caller its own outcome.
 */
#include "chat/SummaryPageWriter.h"

#include "platform/AsyncTask.h"

#include <utility>

SummaryPageWriter::SummaryPageWriter(std::shared_ptr<ChatContext> context) : _context(std::move(context)) {}

QCoro::Task<> SummaryPageWriter::store(LocalHistoryPage page)
{
    const auto self = shared_from_this();
    const Completer<bool> stored;
    _waiting.append({std::move(page), stored});
    if (!_storing) {
        _storing = true;
        startDetached(_storeWaiting(), QStringLiteral("summaryPages"));
    }
    co_await stored;
}

QCoro::Task<> SummaryPageWriter::_storeWaiting()
{
    const auto self = shared_from_this();
    while (!_waiting.isEmpty()) {
        // Takes the whole list and leaves an empty one for pages that come during the store: if B
        // and C arrive while A is written, the next batch is B and C together.
        const QList<Waiting> batch = std::exchange(_waiting, {});
        QList<LocalHistoryPage> pages;
        for (const Waiting &waiting : batch) {
            pages.append(waiting.page);
        }
        std::exception_ptr failure;
        try {
            co_await _context->store().insertSummaryPages(pages, _context->session().uin);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            for (Waiting waiting : batch) {
                waiting.stored.complete(true);
            }
        } else if (batch.size() == 1) {
            // A page that failed alone is not tried again.
            Waiting alone = batch.first();
            alone.stored.completeError(failure);
        } else {
            co_await _storeEachAlone(batch);
        }
    }
    // Nothing suspends between the last look at the list and this line, so a page added on the
    // same thread is not left without a loop.
    _storing = false;
}

QCoro::Task<> SummaryPageWriter::_storeEachAlone(QList<Waiting> batch)
{
    const auto self = shared_from_this();
    for (Waiting &waiting : batch) {
        try {
            co_await _context->store().storeHistoryPage(waiting.page, _context->session().uin);
            waiting.stored.complete(true);
        } catch (...) {
            waiting.stored.completeError(std::current_exception());
        }
    }
}
