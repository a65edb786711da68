#include "settings/ConversationNotificationSettingsStore.h"

ConversationNotificationSettingsStore &ConversationNotificationSettingsStore::instance()
{
    static ConversationNotificationSettingsStore store;
    return store;
}

ConversationNotificationSettingsStore::ConversationNotificationSettingsStore()
    : JsonSettingsStore(QStringLiteral("conversation-notification-settings.json"))
{}

ConversationNotificationOverride ConversationNotificationSettingsStore::settingsFor(qint64 conversationId) const
{
    return current().conversations.value(conversationId);
}

bool ConversationNotificationSettingsStore::isMuted(qint64 conversationId) const
{
    return settingsFor(conversationId).muted;
}

bool ConversationNotificationSettingsStore::isSoundEnabled(qint64 conversationId) const
{
    return settingsFor(conversationId).soundEnabled;
}

QCoro::Task<>
ConversationNotificationSettingsStore::updateConversation(qint64 conversationId,
                                                          const ConversationNotificationOverride::Changes &changes)
{
    const ConversationNotificationOverride updated = settingsFor(conversationId).copyWith(changes);
    ConversationNotificationSettings next = current();
    if (updated == ConversationNotificationOverride{}) {
        next.conversations.remove(conversationId);
    } else {
        next.conversations.insert(conversationId, updated);
    }
    return save(std::move(next));
}

QCoro::Task<> ConversationNotificationSettingsStore::resetConversation(qint64 conversationId)
{
    ConversationNotificationSettings next = current();
    next.conversations.remove(conversationId);
    return save(std::move(next));
}
