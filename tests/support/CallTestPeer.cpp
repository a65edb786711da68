#include "support/CallTestPeer.h"

#include "support/TestAsync.h"

CallTestPeer::CallTestPeer(VoiceCallService::SendSignal sendSignal)
{
    VoiceCallServiceOptions options;
    options.mediaSources = _sources;
    options.audioOutput = _output;
    options.switches = [this] { return switches; };
    _engine = std::make_unique<VoiceCallService>(std::move(sendSignal), options);
    _subscription = _engine->onStateChanged().subscribe(
        [this](const std::optional<VoiceCallTransportSnapshot> &s) { _snapshots.append(s); });
}

CallTestPeer::~CallTestPeer()
{
    dispose();
}

std::optional<VoiceCallTransportState> CallTestPeer::lastState() const
{
    if (_snapshots.isEmpty() || !_snapshots.last()) {
        return std::nullopt;
    }
    return _snapshots.last()->state;
}

bool CallTestPeer::reported(VoiceCallTransportState state) const
{
    return std::any_of(_snapshots.begin(), _snapshots.end(), [state](const auto &s) { return s && s->state == state; });
}

QList<QJsonObject> CallTestPeer::events(const QString &type)
{
    QList<QJsonObject> found;
    const auto report = TestAsync::run(_engine->collectDiagnostics());
    if (report) {
        for (const auto &entry : report->events) {
            if (entry.type == type) {
                found.append(entry.data);
            }
        }
    }
    return found;
}

void CallTestPeer::dispose()
{
    if (_engine) {
        TestAsync::run(_engine->dispose());
    }
}
