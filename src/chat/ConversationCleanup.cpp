#include "chat/ConversationCleanup.h"

#include "chat/ServerErrorCode.h"
#include "db/LocalConversation.h"

ConversationCleanup::ConversationCleanup(std::shared_ptr<ChatContext> context) : _context(std::move(context)) {}

QCoro::Task<> ConversationCleanup::pruneIfAccessLost(qint64 conversationId, TalvoProtocolException error)
{
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    if (error.code() != ServerErrorCode:: permissionDenied) {
        co_return;
    }
    const std::optional<LocalConversation> stored = co_await context.store().getConversation(conversationId);
    context.ensureActive();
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

QCoro::Task<> ConversationCleanup::evictOrphanedMedia(QStringList mediaRefs)
{
    const auto self = shared_from_this();
    for (const QString &ref : std::as_const(mediaRefs)) {
        if (_context->isDisposed()) {
            co_return;
        }
        try {
            co_await _context->media().evictCachedMedia(ref);
        } catch (...) {
            // A folder that cannot go now is only disk space; the next eviction may take it.
        }
    }
}
