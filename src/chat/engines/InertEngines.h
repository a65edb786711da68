#pragma once

#include "chat/engines/GroupVoiceMediaEngine.h"
#include "chat/engines/RemoteDesktopEngine.h"
#include "platform/EventFeed.h"

// Stand-ins for the engines this build does not have yet (group voice media, remote desktop): every
// operation completes at once without effect, no snapshot exists and no stream ever delivers. A
// room or session therefore never gets media; the chat service's own steps around them run as usual.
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

class InertRemoteDesktopEngine final : public RemoteDesktopEngine
{
public:
    void beginOutgoingRequest(QString, QString, QString) override {}
    QCoro::Task<> startAsViewer(QString, QList<CallIceServer>, QString, QString) override;
    QCoro::Task<> acceptAsHost(QString, QList<CallIceServer>, QString, QString) override;
    QCoro::Task<> handleRemoteSignal(CallSignalType, std::optional<QString>, std::optional<QString>,
                                     std::optional<QString>, std::optional<int>) override;
    QCoro::Task<> endSession(bool) override;
    QCoro::Task<> resolveIncomingFileAccessRequest(RdFileAccessMode) override;
    std::optional<RdSessionSnapshot> currentSnapshot() const override { return std::nullopt; }
    EventStream<std::optional<RdSessionSnapshot>> onStateChanged() const override { return _states.stream(); }
    std::optional<RdFileAccessRequest> pendingFileAccessRequest() const override { return std::nullopt; }
    EventStream<std::optional<RdFileAccessRequest>> onFileAccessRequestChanged() const override
    {
        return _requests.stream();
    }
    QCoro::Task<> dispose() override;

private:
    EventFeed<std::optional<RdSessionSnapshot>> _states;
    EventFeed<std::optional<RdFileAccessRequest>> _requests;
};
