#pragma once

#include "calls/group/GroupCallMediaSnapshot.h"
#include "chat/ActiveCallSession.h"
#include "chat/GroupVoiceRoom.h"
#include "db/LocalConversation.h"
#include "platform/Subscription.h"
#include "protocol/CallMessages.h"
#include "remote/RdDirectoryListing.h"
#include "remote/RdFileAccess.h"
#include "remote/RdSessionSnapshot.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What the runner's scenarios use of the chat service, its remote desktop engine and the group
// voice media client. Failures are thrown as those throw them. Event loop thread only.
class AutomationServices
{
public:
    template<typename T>
    using Listener = std::function<void(const T &)>;

    virtual ~AutomationServices() = default;

    // ---- one-to-one calls ----
    virtual std::optional<ActiveCallSession> activeCall() const = 0;
    [[nodiscard]] virtual Subscription
    onCallStateChanged(Listener<std::optional<ActiveCallSession>> listener) const = 0;
    virtual QCoro::Task<> addContact(qint64 uin) = 0;
    // The conversation id.
    virtual QCoro::Task<qint64> startPm(qint64 uin, QString title) = 0;
    // A voice call; the call id.
    virtual QCoro::Task<QString> startVoiceCall(qint64 conversationId) = 0;
    // The call id.
    virtual QCoro::Task<QString> startRemoteDesktop(qint64 conversationId) = 0;
    virtual QCoro::Task<> acceptCall(QString callId) = 0;
    virtual QCoro::Task<> hangupCall(QString callId) = 0;

    // ---- remote desktop ----
    virtual std::optional<RdSessionSnapshot> remoteDesktopSnapshot() const = 0;
    [[nodiscard]] virtual Subscription
    onRemoteDesktopStateChanged(Listener<std::optional<RdSessionSnapshot>> listener) const = 0;
    [[nodiscard]] virtual Subscription
    onFileAccessRequestChanged(Listener<std::optional<RdFileAccessRequest>> listener) const = 0;
    virtual QCoro::Task<> resolveFileAccessRequest(RdFileAccessMode mode) = 0;
    // None lists the roots.
    virtual QCoro::Task<RdDirectoryListing> listLocalDirectory(std::optional<QString> path) = 0;
    virtual QCoro::Task<RdDirectoryListing> listRemoteDirectory(std::optional<QString> path) = 0;
    // Each completes when its transfer has finished.
    virtual QCoro::Task<> copyLocalFileToRemote(QString localPath, QString remoteDirectory) = 0;
    virtual QCoro::Task<> copyRemoteFileToLocal(QString localDirectory, QString remotePath) = 0;

    // ---- group voice rooms ----
    virtual QCoro::Task<QList<LocalConversation>> conversations() = 0;
    virtual QCoro::Task<> syncConversationRoster() = 0;
    virtual std::optional<ActiveGroupVoiceRoom> groupVoiceRoom(qint64 conversationId) const = 0;
    virtual QCoro::Task<> syncGroupVoiceRoom(qint64 conversationId) = 0;
    virtual QCoro::Task<GroupCallRoomResult> createGroupVoiceRoom(qint64 conversationId) = 0;
    virtual bool isJoined(const ActiveGroupVoiceRoom &room) const = 0;
    virtual QCoro::Task<> joinGroupVoiceRoom(QString roomId) = 0;
    virtual QCoro::Task<> ensureGroupVoiceRoomMediaConnected(QString roomId) = 0;
    virtual QCoro::Task<> endGroupVoiceRoom(QString roomId) = 0;
    virtual std::optional<GroupCallMediaSnapshot> groupMediaSnapshot() const = 0;
};
