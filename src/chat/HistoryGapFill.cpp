#include "chat/HistoryGapFill.h"

#include "chat/ConnectionFailures.h"

namespace {

void logGapFailure(const LocalHistoryGap &gap, const std::exception_ptr &failure)
{
    qCWarning(logChat).noquote() << logLine(QStringLiteral("historyGap fill failed"),
                                            {{QStringLiteral("conversation"), gap.conversationId},
                                             {QStringLiteral("from"), gap.fromSeq},
                                             {QStringLiteral("to"), gap.toSeq},
                                             {QStringLiteral("error"), describeException(failure)}});
}

} // namespace

HistoryGapFill::HistoryGapFill(std::shared_ptr<ChatContext> context, int pagesPerRound)
    : _context(std::move(context)), _pagesPerRound(pagesPerRound)
{}

QCoro::Task<> HistoryGapFill::fillOpenGaps()
{
    const auto self = shared_from_this();
    if (_filling) {
        _fillAgain = true;
        co_return;
    }
    _filling = true;
    std::exception_ptr ended;
    try {
        do {
            _fillAgain = false;
            co_await _fillRound();
        } while (_fillAgain && !_context->isDisposed());
    } catch (...) {
        ended = std::current_exception();
    }
    _filling = false;
    if (ended) {
        std::rethrow_exception(ended);
    }
}

QCoro::Task<> HistoryGapFill::_fillRound()
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    context.ensureActive();
    const QList<LocalHistoryGap> gaps = co_await context.store().getHistoryGaps();
    context.ensureActive();
    int budget = _pagesPerRound;
    for (const LocalHistoryGap &gap : gaps) {
        if (budget <= 0) {
            qCInfo(logChat).noquote() << logLine(QStringLiteral("historyGaps left for the next round"),
                                                 {context.uinField(), {QStringLiteral("pages"), _pagesPerRound}});
            co_return;
        }
        if (!co_await _fill(gap, budget)) {
            co_return;
        }
    }
}

QCoro::Task<bool> HistoryGapFill::_fill(LocalHistoryGap gap, int &budget)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    std::optional<LocalHistoryGap> open = gap;
    while (open && budget > 0) {
        const std::shared_ptr<HistoryPages> pages = _pages.lock();
        if (!pages) {
            co_return false;
        }
        std::exception_ptr failure;
        try {
            co_await pages->fetchHistory(open->conversationId, open->toSeq + 1);
        } catch (...) {
            failure = std::current_exception();
        }
        context.ensureActive();
        if (failure) {
            if (context.isSessionEnded() || ConnectionFailures::isSessionEnding(failure)) {
                std::rethrow_exception(failure);
            }
            logGapFailure(*open, failure);
            // A refusal belongs to this conversation alone; anything else means the server is out
            // of reach for now.
            co_return ConnectionFailures::protocolError(failure) && !ConnectionFailures::isRecoverable(failure);
        }
        --budget;
        const std::optional<LocalHistoryGap> left =
            co_await context.store().getNewestHistoryGapWithin(open->conversationId, open->fromSeq, open->toSeq);
        context.ensureActive();
        if (left == open) {
            // The page spoke for none of it (a server that ignores the bound): asking again would
            // bring the same page.
            co_return true;
        }
        open = left;
    }
    co_return true;
}

QCoro::Task<QList<LocalMessage>> HistoryGapFill::getMessagesFillingGaps(qint64 conversationId, int pageSize,
                                                                        std::optional<qint64> beforeSeq)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const QString viewer = context.session().uin;
    for (int fetched = 0;; ++fetched) {
        context.ensureActive();
        QList<LocalMessage> page = co_await context.store().getMessages(conversationId, pageSize, beforeSeq, viewer);
        context.ensureActive();
        if (page.size() < 2 || fetched >= pagesPerRead) {
            co_return page;
        }
        // Only a gap between two of the page's messages hides anything: one below its oldest
        // message is the far end, which the screens page into as they always did.
        const std::optional<LocalHistoryGap> gap = co_await context.store().getNewestHistoryGapWithin(
            conversationId, page.first().seq() + 1, page.last().seq() - 1);
        context.ensureActive();
        const std::shared_ptr<HistoryPages> pages = _pages.lock();
        // Offline, asking would first wait for a connection that is not there: what is stored shows
        // at once, and the gap is filled after the reconnect.
        if (!gap || !pages || context.connectionState() != ChatConnectionState::connected) {
            co_return page;
        }
        try {
            co_await pages->fetchHistory(conversationId, gap->toSeq + 1);
        } catch (...) {
            context.ensureActive();
            // Out of reach: what is stored shows, and the gap is filled once the server answers.
            co_return page;
        }
    }
}
