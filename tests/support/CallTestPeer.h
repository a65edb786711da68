#pragma once

#include "calls/VoiceCallService.h"
#include "support/TestMediaSources.h"

#include <QJsonObject>
#include <QList>

#include <memory>
#include <optional>

// One side of a test call: an engine with test signals for capture, a counting audio output,
// switches the test sets, and every snapshot the engine published.
class CallTestPeer
{
public:
    explicit CallTestPeer(VoiceCallService::SendSignal sendSignal);
    ~CallTestPeer();

    VoiceCallService &engine() { return *_engine; }
    TestMediaSourceFactory &sources() { return *_sources; }
    CountingAudioOutput &output() { return *_output; }
    VoiceCallSwitches switches;

    const QList<std::optional<VoiceCallTransportSnapshot>> &snapshots() const { return _snapshots; }
    std::optional<VoiceCallTransportState> lastState() const;
    bool isConnected() const { return lastState() == VoiceCallTransportState::connected; }
    bool reported(VoiceCallTransportState state) const;

    // The events of the engine's report (current or last) of a type, oldest first.
    QList<QJsonObject> events(const QString &type);
    // Disposes the engine and waits for it.
    void dispose();

private:
    std::shared_ptr<TestMediaSourceFactory> _sources = std::make_shared<TestMediaSourceFactory>();
    std::shared_ptr<CountingAudioOutput> _output = std::make_shared<CountingAudioOutput>();
    std::unique_ptr<VoiceCallService> _engine;
    QList<std::optional<VoiceCallTransportSnapshot>> _snapshots;
    Subscription _subscription;
};
