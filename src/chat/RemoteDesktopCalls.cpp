/*
 * Turns a call event into a call state and carries it through in a fixed order: the remote desktop
 * engine first, then the published call, then the history row. The keeper holds the call shown and
 * the record of which calls began here, which decides whether a viewer may start.
 */
#include "chat/RemoteDesktopCalls.h"

#include "chat/CallEventMapping.h"
#include "chat/ChatContext.h"

#include <chrono>

using namespace std::chrono_literals;

RemoteDesktopCalls::RemoteDesktopCalls(std::shared_ptr<ChatContext> context, std::shared_ptr<ActiveCallKeeper> keeper)
    : _context(std::move(context)), _keeper(std::move(keeper))
{}

QCoro::Task<> RemoteDesktopCalls::handleEvent(CallEvent event, QString peerTitle)
{
    const auto context = _context;
    const auto keeper = _keeper;
    const std::optional<ActiveCallSession> previous = keeper->activeCall();
    const ActiveCallSession call = CallEventMapping::callFromEvent(event, peerTitle, previous, std::nullopt);
    // While call A is unfinished, an event of call B stops here; once A has finished, B takes its
    // place.
    if (previous && previous->callId != call.callId && !isFinishedCallState(previous->state)) {
        // Another call is running here: this one only gets its history row.
        co_await keeper->rememberHistory(call);
        co_return;
    }
    if (call.state == ActiveCallState::active && call.isOutgoing && keeper->wasStartedHere(call.callId)) {
        co_await _startViewerUnlessRunning(event, call);
    }
    if (isFinishedCallState(call.state)) {
        co_await context->remoteDesktop().endSession(false);
    }
    // The engine steps above can outlast the service, and nothing is to be published after its
    // end.
    if (context->isDisposed()) {
        co_return;
    }
    // A clearing armed by an earlier end must not remove the call published next.
    keeper->cancelClearing();
    keeper->publish(call);
    if (isFinishedCallState(call.state)) {
        keeper->clearOwnership(call.callId);
        // Counted from the end event, however long its history row takes.
        keeper->clearAfter(call.callId, 4s);
    }
    co_await keeper->rememberHistory(call);
}

QCoro::Task<> RemoteDesktopCalls::_startViewerUnlessRunning(const CallEvent &event, const ActiveCallSession &call)
{
    const std::optional<RdSessionSnapshot> session = _context->remoteDesktop().currentSnapshot();
    // A session of this call in any state but pending counts as running, so a repeated active
    // event starts no second viewer.
    const bool running = session && session->callId == event.callId && session->state != RdSessionState::pending;
    if (running) {
        co_return;
    }
    co_await _context->remoteDesktop().startAsViewer(call.callId, call.iceServers, call.peerTitle, call.peerUin);
}
