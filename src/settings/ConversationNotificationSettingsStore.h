#pragma once

#include "settings/ConversationNotificationSettings.h"
#include "settings/JsonSettingsStore.h"

// Per-conversation notification switches; a conversation without an entry has the default ones.
class ConversationNotificationSettingsStore : public JsonSettingsStore<ConversationNotificationSettings>
{
public:
    static ConversationNotificationSettingsStore &instance();

    ConversationNotificationOverride settingsFor(qint64 conversationId) const;
    bool isMuted(qint64 conversationId) const;
    bool isSoundEnabled(qint64 conversationId) const;

    // Applies the given switches to the conversation's settings and saves; settings equal to the
    // default drop the conversation's entry.
    QCoro::Task<> updateConversation(qint64 conversationId, const ConversationNotificationOverride::Changes &changes);
    // Drops the conversation's entry and saves, also when it had none.
    QCoro::Task<> resetConversation(qint64 conversationId);

private:
    ConversationNotificationSettingsStore();
};
