#pragma once

#include "chat/engines/GroupVoiceMediaEngine.h"
#include "platform/EventFeed.h"

// A stand-in for the group voice media client this build does not have yet: every operation
// completes at once without effect, no snapshot exists and no stream ever delivers. A room therefore
// never gets media; the chat service's own steps around it run as usual.
class InertGroupVoiceMediaEngine final : public GroupVoiceMediaEngine
{
public:
    QCoro::Task<> connect(GroupCallMediaAccess) override;
    QCoro::Task<> disconnect() override;
    void markUnavailable(QString) override {}
    QCoro::Task<> setMuted(bool) override;
    QCoro::Task<> setSpeakerOn(bool) override;
    std::optional<GroupCallMediaSnapshot> currentSnapshot() const override { return std::nullopt; }
    EventStream<std::optional<GroupCallMediaSnapshot>> onStateChanged() const override { return _states.stream(); }
    QCoro::Task<> dispose() override;

private:
    EventFeed<std::optional<GroupCallMediaSnapshot>> _states;
};
