#pragma once

#include "chat/GroupVoiceRegistry.h"
#include "chat/GroupVoiceRoom.h"
#include "platform/SharedRun.h"
#include "protocol/CallMessages.h"
#include "protocol/GroupCallParticipantEvent.h"
#include "protocol/GroupCallStateEvent.h"
#include "protocol/TalvoProtocolClient.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>

#include <memory>
#include <optional>

class ChatContext;
class PushDispatcher;
class RequestQueue;

// The live group voice rooms of the account's groups as the server announces them, a short history
// per conversation, the media access of each room, and the requests on rooms with their repair when
// this device's picture of a room was stale. The media run in the group voice media client, one
// room at a time.
//
// A push handler that waited (for a media disconnect, for the conversation's title) reads the
// conversation's room again before it writes, so that a push handled meanwhile is kept.
class GroupVoiceRooms : public GroupVoiceRegistry, public std::enable_shared_from_this<GroupVoiceRooms>
{
public:
    static constexpr int historyLimit = 64;

    explicit GroupVoiceRooms(std::shared_ptr<ChatContext> context);

    // The queue is built after the connection's supervisor, which already needs the registry; held
    // weakly, since the queue holds the supervisor, which holds the registry.
    void setQueue(const std::shared_ptr<RequestQueue> &queue) { _queue = queue; }
    void registerWith(PushDispatcher &dispatcher);

    QCoro::Task<GroupCallRoomResult> createRoom(qint64 conversationId);
    QCoro::Task<GroupCallParticipantResult> joinRoom(QString roomId);
    QCoro::Task<GroupCallParticipantResult> leaveRoom(QString roomId);
    QCoro::Task<GroupCallParticipantResult> endRoom(QString roomId);
    // True when the conversation has a live room (its replay has then arrived, or 800 ms passed).
    QCoro::Task<bool> syncRoomForConversation(qint64 conversationId);
    QCoro::Task<> ensureMediaConnected(QString roomId);
    bool isConnectedToMedia(const QString &roomId) const;
    std::optional<ActiveGroupVoiceRoom> roomForConversation(qint64 conversationId) const;
    bool isJoined(const ActiveGroupVoiceRoom &room) const;
    // Most recently updated first.
    QList<ActiveGroupVoiceRoom> visibleRooms() const;
    // By time, then kind, then actor.
    QList<GroupVoiceHistoryEvent> historyForConversation(qint64 conversationId) const;
    QCoro::Task<> setMuted(bool muted);
    QCoro::Task<> setSpeakerOn(bool on);

    void clearRooms() override;
    QCoro::Task<> forgetConversation(qint64 conversationId) override;
    bool retitleRoom(qint64 conversationId, QString title) override;

    QCoro::Task<> handleStateEvent(GroupCallStateEvent event);
    QCoro::Task<> handleParticipantEvent(GroupCallParticipantEvent event);

private:
    void _recordHistory(GroupVoiceHistoryEvent event);
    void _clearHistory(qint64 conversationId);
    void _store(ActiveGroupVoiceRoom room);
    void _forgetMedia(const QString &roomId);
    void _removeByRoomId(const QString &roomId);
    std::optional<qint64> _conversationOfRoom(const QString &roomId) const;
    QCoro::Task<> _disconnectIfIn(QString roomId);
    QCoro::Task<> _connectMedia(std::optional<GroupCallMediaAccess> access, QString roomId);
    void _markSelfJoined(qint64 conversationId, int count, const QString &roomId, const QDateTime &at);
    void _markSelfLeft(qint64 conversationId, int count, const QString &roomId, const QDateTime &at);
    QCoro::Task<QString> _fallbackTitle(qint64 conversationId, QString fallback);
    QCoro::Task<std::optional<GroupCallParticipantResult>> _recoverJoin(qint64 conversationId);
    QCoro::Task<> _waitForReplay(qint64 conversationId);
    QCoro::Task<> _connectForEnsure(QString roomId);
    template<typename T>
    using Request = std::function<QCoro::Task<T>(TalvoProtocolClient &)>;
    // One request through the queue. A caller names its request first: a lambda converted inside
    // the co_await expression was destroyed twice by this compiler.
    template<typename T>
    QCoro::Task<T> _ask(Request<T> request);
    QCoro::Task<GroupCallParticipantResult> _joinAndConnect(QString roomId);
    // A leave or end: the media client leaves the room meanwhile; when the request succeeded the
    // room's pending connect and media access go.
    struct RoomExit
    {
        GroupCallParticipantResult result;
        std::exception_ptr failure;
    };
    QCoro::Task<RoomExit> _exitRoom(QString roomId, Request<GroupCallParticipantResult> request);

    std::shared_ptr<ChatContext> _context;
    std::weak_ptr<RequestQueue> _queue;
    QHash<qint64, ActiveGroupVoiceRoom> _rooms;
    QHash<qint64, QList<GroupVoiceHistoryEvent>> _history;
    QSet<QString> _historyKeys;
    QHash<QString, GroupCallMediaAccess> _mediaAccess;
    struct PendingConnect
    {
        QString roomId;
        std::shared_ptr<SharedRun<void>> run;
    };
    std::optional<PendingConnect> _pendingConnect;
};
