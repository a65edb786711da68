#pragma once

#include "chat/ChatSeams.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

// Stand-ins for the avatar, outbox and group voice components that record what the chat service
// asked of them.
class RecordingAvatarPriming final : public AvatarPriming
{
public:
    void primeUserAvatar(QString uin, std::optional<QString> avatarRef) override
    {
        users.append({std::move(uin), std::move(avatarRef)});
    }
    void primeConversationAvatar(qint64 conversationId, std::optional<QString> avatarRef) override
    {
        conversations.append({conversationId, std::move(avatarRef)});
    }

    QList<std::pair<QString, std::optional<QString>>> users;
    QList<std::pair<qint64, std::optional<QString>>> conversations;
};

class RecordingOutboxFlush final : public OutboxFlush
{
public:
    QCoro::Task<> flushOutbox() override
    {
        ++flushes;
        if (failWith) {
            std::rethrow_exception(failWith);
        }
        co_return;
    }

    int flushes = 0;
    std::exception_ptr failWith;
};

class RecordingGroupVoiceRegistry final : public GroupVoiceRegistry
{
public:
    void clearRooms() override { ++clears; }

    int clears = 0;
};

struct RecordingSeams
{
    std::shared_ptr<RecordingAvatarPriming> avatars = std::make_shared<RecordingAvatarPriming>();
    std::shared_ptr<RecordingOutboxFlush> outbox = std::make_shared<RecordingOutboxFlush>();
    std::shared_ptr<RecordingGroupVoiceRegistry> rooms = std::make_shared<RecordingGroupVoiceRegistry>();

    ChatSeams seams() const { return ChatSeams{avatars, outbox, rooms}; }
};
