/*
 * Remembers how far each conversation was stored when a connection started and pages the server's
 * history down to that point. noteConnectionStart begins a shared read of the marks, take moves it
 * out so that the caller owns it, and giveBack returns what could not be finished for a later
 * take. fill uses each fetched page only to find where the next one starts.
 */
#include "chat/MissedMessageCatchUp.h"

#include "platform/Log.h"

#include <algorithm>

namespace {

// Wraps marks already at hand as a task, since _pending holds a running read and not a plain
// value.
QCoro::Task<MissedMessageCatchUp::Marks> ready(MissedMessageCatchUp::Marks marks)
{
    co_return marks;
}

} // namespace

MissedMessageCatchUp::MissedMessageCatchUp(std::shared_ptr<ChatContext> context) : _context(std::move(context)) {}

void MissedMessageCatchUp::noteConnectionStart()
{
    if (_pending || _context->isDisposed()) {
        return;
    }
    // The read is queued on the database thread now, ahead of anything the new connection stores.
    _pending.emplace(_context->store().getNewestMessageSeqs());
}

QCoro::Task<std::optional<MissedMessageCatchUp::Marks>> MissedMessageCatchUp::take()
{
    if (!_pending) {
        co_return std::nullopt;
    }
    // Emptied before the await, so that a connection starting while the read runs can queue marks
    // of its own.
    const SharedRun<Marks> pending = *std::exchange(_pending, std::nullopt);
    co_return co_await pending.result();
}

QCoro::Task<> MissedMessageCatchUp::giveBack(Marks owed)
{
    if (owed.isEmpty()) {
        co_return;
    }
    if (_pending) {
        const SharedRun<Marks> newer = *_pending;
        const Marks later = co_await newer.result();
        for (auto mark = later.cbegin(); mark != later.cend(); ++mark) {
            // The lower seq wins: 40 owed and 55 noted later give 40, since reading down to 40
            // covers both gaps.
            const auto older = owed.constFind(mark.key());
            owed.insert(mark.key(), older == owed.cend() ? mark.value() : std::min(*older, mark.value()));
        }
    }
    _pending.emplace(ready(std::move(owed)));
}

QCoro::Task<> MissedMessageCatchUp::fill(qint64 conversationId, qint64 mark, qint64 serverNewest)
{
    qint64 before = serverNewest;
    for (int page = 0; page < maxPages; ++page) {
        const std::shared_ptr<HistoryPages> pages = _pages.lock();
        // Only seqs strictly between the mark and `before` can be missing: with mark 40 and
        // `before` 41 there are none.
        if (!pages || before <= mark + 1) {
            co_return;
        }
        const HistoryResult older = co_await pages->fetchHistory(conversationId, before);
        if (older.messages.isEmpty()) {
            co_return;
        }
        // The next page starts below the lowest seq of this one, whatever order its messages come
        // in.
        const auto oldest = std::min_element(older.messages.cbegin(), older.messages.cend(),
                                             [](const HistoryMessage &a, const HistoryMessage &b) { return a.seq < b.seq; });
        if (!older.hasMore || oldest->seq <= mark + 1) {
            co_return;
        }
        before = oldest->seq;
    }
    qCWarning(logChat).noquote() << logLine(QStringLiteral("catchUp stopped"),
                                            {{QStringLiteral("conversation"), conversationId},
                                             {QStringLiteral("pages"), maxPages},
                                             {QStringLiteral("downTo"), before}});
}
