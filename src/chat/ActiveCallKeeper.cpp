/*
 * Holds the current call and derives the display wake lock from it each time it is published. The
 * delayed clearing goes through the same publishing path, so listeners and the wake lock follow it
 * too. Ownership is kept as sets of call ids, independent of which call is active.
 */
#include "chat/ActiveCallKeeper.h"

#include "chat/ChatContext.h"
#include "platform/Clock.h"
#include "platform/DisplayWakeLock.h"

ActiveCallKeeper::ActiveCallKeeper(std::shared_ptr<ChatContext> context, std::shared_ptr<DisplayWakeLock> wakeLock)
    : _context(std::move(context)), _wakeLock(std::move(wakeLock))
{}

void ActiveCallKeeper::publish(std::optional<ActiveCallSession> call)
{
    _activeCall = std::move(call);
    // After the context's disposal nothing is announced, but the stored call and the wake lock are
    // still updated.
    if (!_context->isDisposed()) {
        _context->streams().callState.raise(_activeCall);
    }
    _syncWakeLock();
}

QCoro::Task<> ActiveCallKeeper::rememberHistory(ActiveCallSession call)
{
    // The coroutine may outlive this object while the store writes; its own reference keeps the
    // context alive for the announcement.
    const auto context = _context;
    co_await context->store().upsertCallHistoryEntry(call.callId, call.conversationId, call.isOutgoing,
                                                     int(call.mediaType), call.peerTitle, call.peerUin, int(call.state),
                                                     call.updatedAt);
    context->announceCallHistory();
}

void ActiveCallKeeper::clearAfter(const QString &callId, std::chrono::milliseconds delay)
{
    std::weak_ptr<ActiveCallKeeper> weak = weak_from_this();
    // If call A ends and B is published before the delay is over, the ids differ and B stays.
    _clearing = Clock::instance().schedule(delay, [weak, callId] {
        if (const auto self = weak.lock()) {
            self->_clearing.reset();
            if (self->_activeCall && self->_activeCall->callId == callId) {
                self->publish(std::nullopt);
            }
        }
    });
}

void ActiveCallKeeper::cancelClearing()
{
    _clearing.reset();
}

void ActiveCallKeeper::markStarted(const QString &callId)
{
    _started.insert(callId);
    // An id counts as started or accepted, whichever was marked last as started; a later
    // acceptance does not undo the start.
    _accepted.remove(callId);
}

void ActiveCallKeeper::markAccepted(const QString &callId)
{
    _accepted.insert(callId);
}

void ActiveCallKeeper::forgetAccepted(const QString &callId)
{
    _accepted.remove(callId);
}

void ActiveCallKeeper::clearOwnership(const QString &callId)
{
    _started.remove(callId);
    _accepted.remove(callId);
}

bool ActiveCallKeeper::ownsMedia(const QString &callId, bool isOutgoing) const
{
    return isOutgoing ? _started.contains(callId) : _accepted.contains(callId);
}

void ActiveCallKeeper::releaseWakeLock()
{
    _clearing.reset();
    // Nothing sets this back, so a call published later cannot turn the lock on again.
    _wakeLockReleased = true;
    _syncWakeLock();
}

void ActiveCallKeeper::_syncWakeLock()
{
    // Only a video call that has not finished keeps the display on.
    const bool on = !_wakeLockReleased && _activeCall && _activeCall->mediaType == CallMediaType::video
        && !isFinishedCallState(_activeCall->state);
    // A failing wake lock is logged and goes no further, so publishing a call still completes.
    try {
        _wakeLock->setOn(on);
    } catch (...) {
        qCWarning(logCall).noquote() << logLine(
            QStringLiteral("Failed to sync video-call wakelock"),
            {{QStringLiteral("error"), describeException(std::current_exception())}});
    }
}
