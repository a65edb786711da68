/*
 * Queues refresh requests per conversation and serves them in batches: refresh() adds a completer
 * and starts _drive when no loop is active, and _drive repeats until nobody is left waiting, then
 * removes the entry.
 */
#include "chat/CoalescedSecurityRefresh.h"

#include "platform/AsyncTask.h"

CoalescedSecurityRefresh::CoalescedSecurityRefresh(std::shared_ptr<ConversationSecurity> security)
    : _security(std::move(security))
{}

QCoro::Task<> CoalescedSecurityRefresh::refresh(qint64 conversationId)
{
    const auto self = shared_from_this();
    Completer<bool> done;
    Runs &runs = _runs[conversationId];
    runs.waiting.push_back(done);
    if (!runs.running) {
        runs.running = true;
        startDetached(_drive(self, conversationId), QStringLiteral("refreshPmSecurityState"));
    }
    co_await done;
}

QCoro::Task<> CoalescedSecurityRefresh::_drive(std::shared_ptr<CoalescedSecurityRefresh> self, qint64 conversationId)
{
    for (;;) {
        const auto runs = self->_runs.find(conversationId);
        if (runs->waiting.empty()) {
            // Removing the entry also drops `running`, so the next request starts a new loop.
            self->_runs.erase(runs);
            co_return;
        }
        // Taken before the await: if A starts run 1 and B and C ask during it, they land in the
        // emptied list and share run 2.
        std::vector<Completer<bool>> served = std::exchange(runs->waiting, {});
        std::exception_ptr failure;
        try {
            co_await self->_security->refreshPmSecurityState(conversationId);
        } catch (...) {
            failure = std::current_exception();
        }
        for (Completer<bool> &waiter : served) {
            if (failure) {
                waiter.completeError(failure);
            } else {
                waiter.complete(true);
            }
        }
    }
}
