#pragma once

#include "chat/ChatSeams.h"

#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

// Stand-ins for the avatar, group voice and call components that record what the chat service
// asked of them, and a watch on the outbox's flushes.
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

// Counts the flushes, then lets the service's own outbox flush (once the device set `outbox`), or
// fails with `failWith`.
class RecordingOutboxFlush final : public OutboxFlush
{
public:
    QCoro::Task<> flushOutbox() override
    {
        ++flushes;
        if (failWith) {
            std::rethrow_exception(failWith);
        }
        if (const auto flushing = outbox.lock()) {
            co_await flushing->flushOutbox();
        }
    }

    int flushes = 0;
    std::exception_ptr failWith;
    std::weak_ptr<OutboxFlush> outbox;
};

// Records what the service asks of its room registry, then lets the service's own registry do it
// (once the device set `registry`), so that rooms are really forgotten on a new connection.
class RecordingGroupVoiceRegistry final : public GroupVoiceRegistry
{
public:
    void clearRooms() override
    {
        ++clears;
        if (const auto rooms = registry.lock()) {
            rooms->clearRooms();
        }
    }
    QCoro::Task<> forgetConversation(qint64 conversationId) override
    {
        forgotten.append(conversationId);
        if (const auto rooms = registry.lock()) {
            co_await rooms->forgetConversation(conversationId);
        }
    }
    bool retitleRoom(qint64 conversationId, QString title) override
    {
        retitled.append({conversationId, title});
        const auto rooms = registry.lock();
        const bool known = rooms && rooms->retitleRoom(conversationId, std::move(title));
        return known || liveRooms.contains(conversationId);
    }

    int clears = 0;
    QList<qint64> forgotten;
    QList<std::pair<qint64, QString>> retitled;
    // Conversations that count as having a live room besides the registry's own, as a test sets them.
    QList<qint64> liveRooms;
    std::weak_ptr<GroupVoiceRegistry> registry;
};

class RecordingCallPeerRetitle final : public CallPeerRetitle
{
public:
    void retitlePeer(QString uin, QString title) override { retitles.append({std::move(uin), std::move(title)}); }

    QList<std::pair<QString, QString>> retitles;
};

struct RecordingSeams
{
    std::shared_ptr<RecordingAvatarPriming> avatars = std::make_shared<RecordingAvatarPriming>();
    std::shared_ptr<RecordingOutboxFlush> outbox = std::make_shared<RecordingOutboxFlush>();
    std::shared_ptr<RecordingGroupVoiceRegistry> rooms = std::make_shared<RecordingGroupVoiceRegistry>();
    std::shared_ptr<RecordingCallPeerRetitle> callTitles = std::make_shared<RecordingCallPeerRetitle>();

    ChatSeams seams() const { return ChatSeams{avatars, outbox, rooms, callTitles, nullptr}; }
};
