#include "chat/HistoryGapFill.h"

#include "chat/ConnectionFailures.h"
#include "chat/ServerErrorCode.h"
#include "platform/AsyncTask.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QSet>

namespace {

void logGapFailure(const LocalHistoryGap &gap, const std::exception_ptr &failure)
{
    qCWarning(logChat).noquote() << logLine(QStringLiteral("historyGap fill failed"),
                                            {{QStringLiteral("conversation"), gap.conversationId},
                                             {QStringLiteral("from"), gap.fromSeq},
                                             {QStringLiteral("to"), gap.toSeq},
                                             {QStringLiteral("error"), describeException(failure)}});
}

// The server refuses the conversation itself: it is gone, or no longer the user's to read. No page
// of it will come, however often it is asked.
bool refusesConversation(const std::exception_ptr &failure)
{
    const std::optional<TalvoProtocolException> refusal = ConnectionFailures::protocolError(failure);
    return refusal
        && (refusal->code() == ServerErrorCode::notFound || refusal->code() == ServerErrorCode::permissionDenied);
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
    // This round stands for the one armed after an earlier one, and asks again for what the screens'
    // reads found unchanged.
    _nextRound.reset();
    _unchangedByFetch.clear();
    const QList<LocalHistoryGap> gaps = co_await context.store().getHistoryGaps();
    context.ensureActive();
    int budget = _pagesPerRound;
    bool progressed = false;
    QSet<qint64> refused;
    for (const LocalHistoryGap &gap : gaps) {
        if (budget <= 0) {
            break;
        }
        if (refused.contains(gap.conversationId)) {
            continue;
        }
        const GapOutcome outcome = co_await _fill(gap, budget, progressed);
        if (outcome == GapOutcome::unreachable) {
            co_return;
        }
        if (outcome == GapOutcome::refused) {
            refused.insert(gap.conversationId);
        }
    }
    // A round that filled nothing waits for the next sync rather than asking again soon.
    if (budget > 0 || !progressed) {
        co_return;
    }
    const QList<LocalHistoryGap> left = co_await context.store().getHistoryGaps();
    context.ensureActive();
    if (left.isEmpty()) {
        co_return;
    }
    qCInfo(logChat).noquote() << logLine(QStringLiteral("historyGaps left for the next round"),
                                         {context.uinField(), {QStringLiteral("pages"), _pagesPerRound}});
    _armNextRound();
}

QCoro::Task<HistoryGapFill::GapOutcome> HistoryGapFill::_fill(LocalHistoryGap gap, int &budget, bool &progressed)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    std::optional<LocalHistoryGap> open = gap;
    while (open && budget > 0) {
        const std::shared_ptr<HistoryPages> pages = _pages.lock();
        if (!pages) {
            co_return GapOutcome::unreachable;
        }
        std::exception_ptr failure;
        try {
            co_await pages->fetchHistory(open->conversationId, open->toSeq + 1);
        } catch (...) {
            failure = std::current_exception();
        }
        context.ensureActive();
        --budget;
        if (failure) {
            if (context.isSessionEnded() || ConnectionFailures::isSessionEnding(failure)) {
                std::rethrow_exception(failure);
            }
            logGapFailure(*open, failure);
            if (ConnectionFailures::isRecoverable(failure)) {
                co_return GapOutcome::unreachable;
            }
            if (refusesConversation(failure)) {
                co_await context.store().forgetHistoryGaps(open->conversationId);
                context.ensureActive();
                co_return GapOutcome::refused;
            }
            co_return GapOutcome::failed;
        }
        const std::optional<LocalHistoryGap> left =
            co_await context.store().getNewestHistoryGapWithin(open->conversationId, open->fromSeq, open->toSeq);
        context.ensureActive();
        if (left == open) {
            // The page spoke for none of it (a server that ignores the bound): asking again would
            // bring the same page.
            co_return GapOutcome::done;
        }
        progressed = true;
        open = left;
    }
    co_return GapOutcome::done;
}

void HistoryGapFill::_armNextRound()
{
    // Offline, the reconnect's sync fills again; one round armed is enough.
    if (_nextRound || _context->connectionState() != ChatConnectionState::connected) {
        return;
    }
    std::weak_ptr<HistoryGapFill> weak = weak_from_this();
    _nextRound = Clock::instance().schedule(pauseBetweenRounds, [weak] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak] {
                if (const auto self = weak.lock()) {
                    self->_nextRound.reset();
                    startDetached(_fillLogged(self), QStringLiteral("historyGapFill"));
                }
            },
            Qt::QueuedConnection);
    });
}

QCoro::Task<> HistoryGapFill::_fillLogged(std::shared_ptr<HistoryGapFill> self)
{
    try {
        co_await self->fillOpenGaps();
    } catch (...) {
        if (!self->_context->isDisposed()) {
            qCWarning(logChat).noquote() << logLine(
                QStringLiteral("historyGap round failed"),
                {self->_context->uinField(), {QStringLiteral("error"), describeException(std::current_exception())}});
        }
    }
}

QCoro::Task<QList<LocalMessage>> HistoryGapFill::getMessagesFillingGaps(qint64 conversationId, int pageSize,
                                                                        std::optional<qint64> beforeSeq)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const QString viewer = context.session().uin;
    bool answeredUnchanged = false;
    for (int fetched = 0;; ++fetched) {
        context.ensureActive();
        QList<LocalMessage> page = co_await context.store().getMessages(conversationId, pageSize, beforeSeq, viewer);
        context.ensureActive();
        if (page.size() < 2 || fetched >= pagesPerRead || answeredUnchanged) {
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
        if (!gap || !pages || context.connectionState() != ChatConnectionState::connected
            || _unchangedByFetch.contains(*gap)) {
            co_return page;
        }
        try {
            co_await pages->fetchHistory(conversationId, gap->toSeq + 1);
        } catch (...) {
            context.ensureActive();
            // Out of reach: what is stored shows, and the gap is filled once the server answers.
            co_return page;
        }
        context.ensureActive();
        const std::optional<LocalHistoryGap> left =
            co_await context.store().getNewestHistoryGapWithin(conversationId, gap->fromSeq, gap->toSeq);
        context.ensureActive();
        if (left == gap) {
            // The page spoke for none of it: asking again, now or on the next reload, would bring
            // the same page. What else it changed (a removal, an edit) shows in the page read once
            // more.
            _unchangedByFetch.append(*gap);
            answeredUnchanged = true;
        }
    }
}
