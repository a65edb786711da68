/*
 * Declares the adapter between a conversation page and the chat service, in which call history and
 * members are coroutines and the other questions are answered at once.
 */
#pragma once

#include "ui/conversation/ConversationSideSource.h"

#include <memory>

class ChatService;

// A page's calls, voice rooms, members and avatars read from the chat service.
class ChatConversationSideSource final : public ConversationSideSource
{
public:
    explicit ChatConversationSideSource(std::shared_ptr<ChatService> chat);

    QCoro::Task<QList<LocalCallHistoryEntry>> callHistory(int limit) override;
    std::optional<HistoryVoiceRoom> liveVoiceRoom(qint64 conversationId) const override;
    QList<HistoryVoiceEvent> voiceHistory(qint64 conversationId) const override;
    QCoro::Task<QList<ConversationMember>> members(qint64 conversationId, int kind) override;
    std::optional<QString> avatarPathForUin(const QString &uin) const override;

private:
    // Shared, so that a coroutine can copy it and outlast this object.
    std::shared_ptr<ChatService> _chat;
};
