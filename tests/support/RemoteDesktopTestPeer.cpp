#include "support/RemoteDesktopTestPeer.h"

#include "platform/AsyncTask.h"
#include "platform/StateError.h"
#include "remote/DesktopClipboardService.h"
#include "support/TestAsync.h"

#include <QPointer>

RemoteDesktopTestPeer::RemoteDesktopTestPeer(RemoteDesktopService::SendSignal sendSignal, Setup setup)
{
    RemoteDesktopServiceOptions options;
    options.rtc = setup.rtc;
    options.screens = setup.screens;
    options.remoteHostChannel = setup.remoteHostChannel;
    options.clipboard = std::make_shared<DesktopClipboardService>(_clipboard->channel());
    options.textClipboard = _clipboard;
    options.fileRoots = setup.fileRoots;
    options.clock = setup.clock;
    options.profileRoots = setup.profileRoots;
    auto hangUp = [state = _state](QString callId) -> QCoro::Task<> {
        state->hangups.append(callId);
        if (state->holding) {
            Completer<bool> released;
            state->held.append(released);
            co_await released;
        }
        if (!state->hangupFailure.isEmpty()) {
            throw StateError(state->hangupFailure);
        }
    };
    _engine = std::make_unique<RemoteDesktopService>(hangUp, std::move(sendSignal), options);
    _subscription = _engine->onStateChanged().subscribe(
        [state = _state](const std::optional<RdSessionSnapshot> &snapshot) { state->snapshots.append(snapshot); });
}

RemoteDesktopTestPeer::~RemoteDesktopTestPeer()
{
    releaseHangups();
    TestAsync::run(_engine->dispose());
}

CallSignalRelay::Deliver RemoteDesktopTestPeer::deliver()
{
    QPointer<RemoteDesktopService> engine = _engine.get();
    return [engine](const CallSignalEvent &event) {
        if (engine) {
            startDetached(engine->handleRemoteSignal(event.signalType, event.sdp, event.candidate, event.sdpMid,
                                                     event.sdpMLineIndex),
                          QStringLiteral("relay.deliver"));
        }
    };
}

std::optional<RdSessionState> RemoteDesktopTestPeer::state() const
{
    const auto current = _engine->currentSession();
    return current ? std::optional(current->state) : std::nullopt;
}

bool RemoteDesktopTestPeer::reported(RdSessionState state) const
{
    return std::any_of(_state->snapshots.begin(), _state->snapshots.end(),
                       [state](const auto &snapshot) { return snapshot && snapshot->state == state; });
}

void RemoteDesktopTestPeer::releaseHangups()
{
    _state->holding = false;
    for (Completer<bool> &held : std::exchange(_state->held, {})) {
        held.complete(true);
    }
}
