/*
 * Declares the adapter through which code that knows only GroupVoiceMediaEngine drives a
 * GroupCallMediaService.
 */
#pragma once

#include "calls/group/GroupCallMediaService.h"
#include "chat/engines/GroupVoiceMediaEngine.h"

#include <memory>

// The group voice media engine of the chat service: GroupCallMediaService behind the interface.
class GroupCallMediaServiceEngine final : public GroupVoiceMediaEngine
{
public:
    explicit GroupCallMediaServiceEngine(MediaRoomClientOptions options = {});
    ~GroupCallMediaServiceEngine() override;

    QCoro::Task<> connect(GroupCallMediaAccess access) override;
    QCoro::Task<> disconnect() override;
    void markUnavailable(QString roomId) override;
    QCoro::Task<> setMuted(bool muted) override;
    QCoro::Task<> setSpeakerOn(bool speakerOn) override;
    std::optional<GroupCallMediaSnapshot> currentSnapshot() const override;
    EventStream<std::optional<GroupCallMediaSnapshot>> onStateChanged() const override;
    QCoro::Task<> dispose() override;

private:
    // Set in the constructor and replaced by no method, which is why the forwarding methods use it
    // without a null check. Being a unique_ptr, it also makes the engine impossible to copy.
    std::unique_ptr<GroupCallMediaService> _service;
};
