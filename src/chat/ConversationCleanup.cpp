/*
 * Deletes conversations and messages from the local store, then clears up what the deletion leaves
 * behind. The store answers each deletion with a list of media references, and these go to
 * evictOrphanedMedia once the rows are gone. The message removals differ in how they pick ids and
 * in the store call they use, then meet in _settleRemoved, which also recomputes the
 * conversation's summary. Only the loss of a whole conversation is announced from here.
 */
#include "chat/ConversationCleanup.h"

#include "chat/HistoryPageSpan.h"
#include "chat/ServerErrorCode.h"
#include "db/LocalConversation.h"

#include <QSet>

ConversationCleanup::ConversationCleanup(std::shared_ptr<ChatContext> context) : _context(std::move(context)) {}

QCoro::Task<> ConversationCleanup::pruneIfAccessLost(qint64 conversationId, TalvoProtocolException error)
{
    // The coroutine frame holds just a raw this, so this pointer keeps the object alive across
    // every suspension below. It has to be taken before the first co_await.
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    if (error.code() != ServerErrorCode:: permissionDenied) {
        co_return;
    }
    const std::optional<LocalConversation> stored = co_await context.store().getConversation(conversationId);
    context.ensureActive();
    // An id that is not stored ends here too, so a second refusal for a conversation already
    // deleted changes and announces nothing.
    if (!stored
        || (stored->type() != LocalConversation::typeGroup && stored->type() != LocalConversation::typeChannel)) {
        co_return;
    }
    const QStringList released = co_await context.store().deleteConversation(conversationId);
    context.ensureActive();
    co_await evictOrphanedMedia(released);
    context.announceMessages(conversationId);
    context.announceConversations();
}

QCoro::Task<> ConversationCleanup::removeMessages(qint64 conversationId, QList<qint64> messageIds)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const QStringList released = co_await context.store().deleteMessages(conversationId, messageIds);
    co_await _settleRemoved(conversationId, released);
}

QCoro::Task<bool> ConversationCleanup::removeMessagesMissingFrom(qint64 conversationId, HistoryResult page,
                                                                 std::optional<qint64> beforeSeq,
                                                                 std::optional<qint64> newestStoredSeq)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const std::optional<HistoryPageSpan> span =
        HistoryPageSpan::ofHistoryTheServerStillKeeps(page, beforeSeq, newestStoredSeq);
    // Without a span, or with one the page fills, there is nothing to compare, and the store is
    // not read.
    if (!span || span->isFilledBy(page)) {
        co_return false;
    }
    const QList<qint64> stored =
        co_await context.store().getMessageIdsBetween(conversationId, span->fromSeq, span->toSeq);
    context.ensureActive();
    QSet<qint64> shown;
    for (const HistoryMessage &message : std::as_const(page.messages)) {
        shown.insert(message.messageId);
    }
    // With 4, 5, 6 and 7 stored inside the span and 4, 5 and 7 on the page, only 6 is gone. Ids
    // outside the span were not read, so they cannot end up here.
    QList<qint64> gone;
    for (const qint64 id : stored) {
        if (!shown.contains(id)) {
            gone.append(id);
        }
    }
    if (gone.isEmpty()) {
        co_return false;
    }
    // Only missing from the page: not remembered as deleted, so a later page or push that shows
    // one again stores it again.
    const QStringList released = co_await context.store().removeMessagesGoneFromServer(conversationId, gone);
    co_await _settleRemoved(conversationId, released);
    co_return true;
}

QCoro::Task<bool> ConversationCleanup::removeGonePeersMessages(qint64 conversationId)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const QList<qint64> gone = co_await context.store().getMessageIdsNotSentBy(conversationId, context.session().uin);
    context.ensureActive();
    if (gone.isEmpty()) {
        co_return false;
    }
    // Not remembered as deleted: the roster is what says so, and a page that still shows one
    // stores it again.
    const QStringList released = co_await context.store().removeMessagesGoneFromServer(conversationId, gone);
    co_await _settleRemoved(conversationId, released);
    co_return true;
}

// Callers come here straight from their store call, which is why the active check is first. The
// summary is recomputed even when no media was released, because a plain text message may have
// been the conversation's last one.
QCoro::Task<> ConversationCleanup::_settleRemoved(qint64 conversationId, QStringList released)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    context.ensureActive();
    co_await evictOrphanedMedia(std::move(released));
    co_await context.store().refreshConversationSummary(conversationId);
    context.ensureActive();
}

QCoro::Task<> ConversationCleanup::evictOrphanedMedia(QStringList mediaRefs)
{
    const auto self = shared_from_this();
    for (const QString &ref : std::as_const(mediaRefs)) {
        // Checked for each reference, since the context can be disposed while an eviction is
        // suspended. It returns quietly instead of throwing, so a caller that goes on afterwards
        // has to check for itself.
        if (_context->isDisposed()) {
            co_return;
        }
        // The try sits inside the loop so that one failing reference does not keep the rest from
        // being evicted.
        try {
            co_await _context->media().evictCachedMedia(ref);
        } catch (...) {
            // A folder that cannot go now is only disk space; the next eviction may take it.
        }
    }
}
