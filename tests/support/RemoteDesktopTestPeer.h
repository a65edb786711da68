#pragma once

#include "remote/RemoteDesktopService.h"
#include "support/CallSignalRelay.h"
#include "support/InMemoryClipboard.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

class Clock;
class HostMethodChannel;
class RdRtcFactory;
class RdScreenSource;

// One side of a test remote desktop session: an engine with a clipboard of its own, the screen
// source and remote host channel the test gives, every session record it published and every call
// it hung up. Hang-ups can be held until the test lets them finish.
class RemoteDesktopTestPeer
{
public:
    struct Setup
    {
        std::shared_ptr<RdScreenSource> screens;
        std::shared_ptr<HostMethodChannel> remoteHostChannel;
        std::shared_ptr<RdRtcFactory> rtc;
        // The engine's file roots; by default those of the environment.
        std::optional<RdFileRootsSource> fileRoots = std::nullopt;
        // The engine's clock; by default the process clock.
        Clock *clock = nullptr;
        // Where partial files go; by default the active profile's temporary root.
        ProfileRoots profileRoots = {};
    };

    RemoteDesktopTestPeer(RemoteDesktopService::SendSignal sendSignal, Setup setup);
    // Disposes the engine and waits for it.
    ~RemoteDesktopTestPeer();

    RemoteDesktopService &engine() { return *_engine; }
    InMemoryClipboard &clipboard() { return *_clipboard; }
    // What the relay hands this side.
    CallSignalRelay::Deliver deliver();

    const QList<std::optional<RdSessionSnapshot>> &snapshots() const { return _state->snapshots; }
    std::optional<RdSessionState> state() const;
    bool reported(RdSessionState state) const;
    const QStringList &hangups() const { return _state->hangups; }

    // Hang-ups wait until released.
    void holdHangups() { _state->holding = true; }
    void releaseHangups();
    // The next hang-ups fail with this text.
    void failHangupsWith(const QString &text) { _state->hangupFailure = text; }

private:
    struct State
    {
        QList<std::optional<RdSessionSnapshot>> snapshots;
        QStringList hangups;
        bool holding = false;
        QString hangupFailure;
        QList<Completer<bool>> held;
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
    std::shared_ptr<InMemoryClipboard> _clipboard = std::make_shared<InMemoryClipboard>();
    std::unique_ptr<RemoteDesktopService> _engine;
    Subscription _subscription;
};
