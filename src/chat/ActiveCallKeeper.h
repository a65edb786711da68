#pragma once

#include "chat/ActiveCallSession.h"
#include "platform/TimerHandle.h"

#include <QCoroTask>
#include <QSet>

#include <chrono>
#include <memory>
#include <optional>

class ChatContext;
class DisplayWakeLock;

// The one active call of a chat service and what goes with it: publishing it (with the display
// wake lock of a running video call), its history row, the timer that clears a finished call, the
// device's ownership of calls (started or accepted here: only such a device runs a call's media)
// and the calls dropped by the caller's privacy, which stay dropped for the service's life.
class ActiveCallKeeper : public std::enable_shared_from_this<ActiveCallKeeper>
{
public:
    ActiveCallKeeper(std::shared_ptr<ChatContext> context, std::shared_ptr<DisplayWakeLock> wakeLock);

    const std::optional<ActiveCallSession> &activeCall() const { return _activeCall; }
    // Replaces the active call and announces it.
    void publish(std::optional<ActiveCallSession> call);
    // Writes the call's history row and announces the change.
    QCoro::Task<> rememberHistory(ActiveCallSession call);

    // Clears the active call after the delay if it is still the call `callId` then (replacing a
    // clearing already armed): a call that came meanwhile stays.
    void clearAfter(const QString &callId, std::chrono::milliseconds delay);
    void cancelClearing();

    void markStarted(const QString &callId);
    void markAccepted(const QString &callId);
    void forgetAccepted(const QString &callId);
    void clearOwnership(const QString &callId);
    bool wasStartedHere(const QString &callId) const { return _started.contains(callId); }
    // Whether this device runs the media of the call.
    bool ownsMedia(const QString &callId, bool isOutgoing) const;

    void drop(const QString &callId) { _dropped.insert(callId); }
    bool isDropped(const QString &callId) const { return _dropped.contains(callId); }

    // Turns the wake lock off for good (the service's disposal).
    void releaseWakeLock();

private:
    void _syncWakeLock();

    std::shared_ptr<ChatContext> _context;
    std::shared_ptr<DisplayWakeLock> _wakeLock;
    std::optional<ActiveCallSession> _activeCall;
    std::unique_ptr<TimerHandle> _clearing;
    QSet<QString> _started;
    QSet<QString> _accepted;
    QSet<QString> _dropped;
    bool _wakeLockReleased = false;
};
