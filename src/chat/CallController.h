#pragma once

#include "chat/ActiveCallKeeper.h"
#include "chat/CallDiagnostics.h"
#include "chat/CallPeerRetitle.h"
#include "chat/RemoteDesktopCalls.h"
#include "chat/RequestQueue.h"
#include "db/LocalCallHistoryEntry.h"
#include "platform/KeyedAsyncMutex.h"
#include "protocol/CallEvent.h"
#include "protocol/CallMessages.h"
#include "protocol/CallSignalEvent.h"
#include "settings/ContactCallPrivacy.h"

#include <QCoroTask>

#include <memory>
#include <optional>

class ChatContext;
class PushDispatcher;
class VideoRenderer;

// The account's one-to-one calls and remote desktop requests: start, accept, reject and hang up,
// the server's call events and signals, the call media engine's transport reports, call privacy
// and the call history.
//
// Call events are handled one at a time in the order they arrive, so a finishing event never
// overtakes the media set-up of the event before it; signals are not held back. Events are keyed
// by call id: an event replaces the active call only when there is none, when it is the same call
// or when the active call is over; an event of another call only writes that call's history row and
// never ends the media engines.
class CallController : public CallPeerRetitle, public std::enable_shared_from_this<CallController>
{
public:
    struct Parts
    {
        std::shared_ptr<RequestQueue> queue;
        std::shared_ptr<ActiveCallKeeper> keeper;
        std::shared_ptr<CallDiagnostics> diagnostics;
        std::shared_ptr<RemoteDesktopCalls> remoteDesktop;
    };

    CallController(std::shared_ptr<ChatContext> context, Parts parts);

    // Fills in the call event, call signal and transport report handlers.
    void registerWith(PushDispatcher &dispatcher);

    const std::optional<ActiveCallSession> &activeCall() const { return _parts.keeper->activeCall(); }

    QCoro::Task<CallStartResult> startCall(qint64 conversationId, CallMediaType mediaType);
    QCoro::Task<CallStartResult> startRemoteDesktop(qint64 conversationId);
    QCoro::Task<CallActionResult> acceptCall(QString callId);
    QCoro::Task<CallActionResult> rejectCall(QString callId);
    QCoro::Task<CallActionResult> hangupCall(QString callId);
    // The remote desktop engine's hang-up, once it has ended its own session (the viewer's
    // Disconnect, or a lost connection that never came back): the server tells only the account's
    // other connections that the call ended, so it ends here as after hangupCall, leaving the
    // engine alone. A refusal other than "Call not found." is thrown and changes nothing.
    QCoro::Task<> hangupEndedSession(QString callId);
    QCoro::Task<> setCallMuted(bool muted);
    QCoro::Task<> setSpeakerOn(bool on);
    bool hasRemoteCallVideo() const;
    VideoRenderer *localVideoRenderer() const;
    VideoRenderer *remoteVideoRenderer() const;

    QCoro::Task<QList<LocalCallHistoryEntry>> getCallHistory(int limit = 50);
    QCoro::Task<> deleteCallHistoryEntry(QString callId);
    QCoro::Task<> setContactCallPrivacy(QString uin, ContactCallPrivacy privacy);
    ContactCallPrivacy contactCallPrivacyForUin(const QString &uin) const;

    QCoro::Task<QString> uploadCallDiagnostics(QString callId);

    void retitlePeer(QString uin, QString title) override;

    QCoro::Task<> handleCallEvent(CallEvent event);
    QCoro::Task<> handleCallSignal(CallSignalEvent signal);
    void handleTransportSnapshot(const std::optional<VoiceCallTransportSnapshot> &snapshot);

private:
    QCoro::Task<> _handleEventInTurn(CallEvent event);
    QCoro::Task<> _handleVoiceEvent(CallEvent event, QString peerTitle);
    QCoro::Task<> _attachMedia(ActiveCallSession call, bool initiator);
    // True when the caller's privacy drops the call (it is then remembered as dropped).
    QCoro::Task<bool> _applyIncomingPrivacy(QString callId, QString peerUin);
    QCoro::Task<QString> _ensureConversationSnapshot(qint64 conversationId, QString peerUin);
    // Whether closing a call locally still has its media engine to stop.
    enum class EngineStop { stop, stoppedAlready };
    QCoro::Task<CallActionResult> _finishCall(QString callId, CallAction action, EngineStop engine);
    QCoro::Task<> _closeLocally(QString callId, ActiveCallState state, QDateTime at, EngineStop engine);
    QCoro::Task<CallActionResult> _sendAction(CallAction action, QString callId);

    std::shared_ptr<ChatContext> _context;
    Parts _parts;
    KeyedAsyncMutex _eventTurns;
};
