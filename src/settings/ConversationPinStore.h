#pragma once

#include "settings/ConversationPinSettings.h"
#include "settings/JsonSettingsStore.h"

// Pinned conversations and pinned messages.
class ConversationPinStore : public JsonSettingsStore<ConversationPinSettings>
{
public:
    static ConversationPinStore &instance();

    bool isConversationPinned(qint64 conversationId) const;
    // Adds or removes the pin and saves, also when nothing changed.
    QCoro::Task<> setConversationPinned(qint64 conversationId, bool pinned);

    // Newest pin first; empty when the conversation has none.
    QList<qint64> pinnedMessageIdsForConversation(qint64 conversationId) const;
    bool isMessagePinned(qint64 conversationId, qint64 messageId) const;
    // Makes the message the conversation's newest pin (moving it to the front when pinned already) and saves.
    QCoro::Task<> pinMessage(qint64 conversationId, qint64 messageId);
    // Removes the pin and saves; a conversation without pins is left alone and nothing is written.
    QCoro::Task<> unpinMessage(qint64 conversationId, qint64 messageId);

private:
    ConversationPinStore();
};
