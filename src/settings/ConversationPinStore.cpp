/*
 * Keeps the pinned conversations and the per-conversation lists of pinned messages in one settings
 * value. Lookups read the value in memory, while each change edits a copy and hands it whole to
 * save, which makes it current and writes the file. load has to finish before the first change:
 * save marks the store as loaded, so a change made earlier replaces the stored pins.
 */
#include "settings/ConversationPinStore.h"

ConversationPinStore &ConversationPinStore::instance()
{
    static ConversationPinStore store;
    return store;
}

ConversationPinStore::ConversationPinStore() : JsonSettingsStore(QStringLiteral("conversation-pin-settings.json")) {}

bool ConversationPinStore::isConversationPinned(qint64 conversationId) const
{
    return current().pinnedConversationIds.contains(conversationId);
}

QCoro::Task<> ConversationPinStore::setConversationPinned(qint64 conversationId, bool pinned)
{
    ConversationPinSettings next = current();
    if (pinned) {
        next.pinnedConversationIds.insert(conversationId);
    } else {
        next.pinnedConversationIds.erase(conversationId);
    }
    return save(std::move(next));
}

QList<qint64> ConversationPinStore::pinnedMessageIdsForConversation(qint64 conversationId) const
{
    return current().pinnedMessageIdsByConversation.value(conversationId);
}

bool ConversationPinStore::isMessagePinned(qint64 conversationId, qint64 messageId) const
{
    return current().pinnedMessageIdsByConversation.value(conversationId).contains(messageId);
}

QCoro::Task<> ConversationPinStore::pinMessage(qint64 conversationId, qint64 messageId)
{
    ConversationPinSettings next = current();
    QList<qint64> &messageIds = next.pinnedMessageIdsByConversation[conversationId];
    // Removing before prepending keeps the list free of duplicates: pinning 7 in [9, 7, 4] gives
    // [7, 9, 4].
    messageIds.removeAll(messageId);
    messageIds.prepend(messageId);
    return save(std::move(next));
}

QCoro::Task<> ConversationPinStore::unpinMessage(qint64 conversationId, qint64 messageId)
{
    if (!current().pinnedMessageIdsByConversation.contains(conversationId)) {
        co_return;
    }
    ConversationPinSettings next = current();
    QList<qint64> &messageIds = next.pinnedMessageIdsByConversation[conversationId];
    messageIds.removeAll(messageId);
    // The entry goes with its last pin, so no empty list is stored. messageIds refers into that
    // entry and must not be used after the removal.
    if (messageIds.isEmpty()) {
        next.pinnedMessageIdsByConversation.remove(conversationId);
    }
    co_await save(std::move(next));
}
