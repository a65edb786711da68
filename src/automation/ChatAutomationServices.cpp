/*
 * Carries out the scenarios' operations on one shared chat service. Calls, contacts and group
 * rooms go straight to ChatService, while remote desktop state, feeds and file access requests go
 * through the engine interface it exposes. File listing and copying need the concrete engine and
 * so pass through _remoteDesktop() first. Nothing is caught or retried here, so failures reach the
 * awaiting scenario unchanged.
 */
#include "automation/ChatAutomationServices.h"

#include "chat/ChatService.h"
#include "chat/engines/GroupVoiceMediaEngine.h"
#include "chat/engines/RemoteDesktopServiceEngine.h"
#include "platform/StateError.h"
#include "remote/RemoteDesktopService.h"

// Keeps its own share, so the chat service cannot be destroyed while this object exists.
ChatAutomationServices::ChatAutomationServices(std::shared_ptr<ChatService> chat) : _chat(std::move(chat)) {}

std::optional<ActiveCallSession> ChatAutomationServices::activeCall() const
{
    return _chat->activeCall();
}

Subscription ChatAutomationServices::onCallStateChanged(Listener<std::optional<ActiveCallSession>> listener) const
{
    return _chat->onCallStateChanged().listen(std::move(listener));
}

QCoro::Task<> ChatAutomationServices::addContact(qint64 uin)
{
    co_await _chat->addContact(uin);
}

QCoro::Task<qint64> ChatAutomationServices::startPm(qint64 uin, QString title)
{
    // Only the title is set; the other options keep their defaults. Of the result, the scenario
    // gets just the conversation id, which the call and room methods take.
    StartPmOptions options;
    options.title = std::move(title);
    const StartPmResult result = co_await _chat->startPm(uin, options);
    co_return result.conversationId;
}

QCoro::Task<QString> ChatAutomationServices::startVoiceCall(qint64 conversationId)
{
    // The media type is fixed to voice. The id returned is the one to pass to acceptCall() and
    // hangupCall().
    const CallStartResult result = co_await _chat->startCall(conversationId, CallMediaType::voice);
    co_return result.callId;
}

QCoro::Task<QString> ChatAutomationServices::startRemoteDesktop(qint64 conversationId)
{
    const CallStartResult result = co_await _chat->startRemoteDesktop(conversationId);
    co_return result.callId;
}

QCoro::Task<> ChatAutomationServices::acceptCall(QString callId)
{
    co_await _chat->acceptCall(std::move(callId));
}

QCoro::Task<> ChatAutomationServices::hangupCall(QString callId)
{
    co_await _chat->hangupCall(std::move(callId));
}

std::optional<RdSessionSnapshot> ChatAutomationServices::remoteDesktopSnapshot() const
{
    // Uses only the engine interface, as do the two feeds and the file access answer below, so
    // these work with whichever engine the chat service runs.
    return _chat->remoteDesktopService().currentSnapshot();
}

Subscription
ChatAutomationServices::onRemoteDesktopStateChanged(Listener<std::optional<RdSessionSnapshot>> listener) const
{
    return _chat->remoteDesktopService().onStateChanged().subscribe(std::move(listener));
}

Subscription
ChatAutomationServices::onFileAccessRequestChanged(Listener<std::optional<RdFileAccessRequest>> listener) const
{
    return _chat->remoteDesktopService().onFileAccessRequestChanged().subscribe(std::move(listener));
}

QCoro::Task<> ChatAutomationServices::resolveFileAccessRequest(RdFileAccessMode mode)
{
    co_await _chat->remoteDesktopService().resolveIncomingFileAccessRequest(mode);
}

RemoteDesktopService &ChatAutomationServices::_remoteDesktop() const
{
    // The cast gives null for any other engine class. It is done afresh on each call and not
    // cached, so the answer fits the engine in use at that moment.
    auto *engine = dynamic_cast<RemoteDesktopServiceEngine *>(&_chat->remoteDesktopService());
    if (!engine) {
        throw StateError(QStringLiteral("The remote desktop engine has no file manager."));
    }
    return engine->service();
}

QCoro::Task<RdDirectoryListing> ChatAutomationServices::listLocalDirectory(std::optional<QString> path)
{
    // The listing itself is synchronous; co_return only wraps it in a task, to match the remote
    // counterpart. As this is a coroutine, a StateError from _remoteDesktop() surfaces when the
    // task is awaited, not at the call.
    co_return _remoteDesktop().listLocalDirectory(path);
}

QCoro::Task<RdDirectoryListing> ChatAutomationServices::listRemoteDirectory(std::optional<QString> path)
{
    co_return co_await _remoteDesktop().listRemoteDirectory(std::move(path));
}

QCoro::Task<> ChatAutomationServices::copyLocalFileToRemote(QString localPath, QString remoteDirectory)
{
    co_await _remoteDesktop().copyLocalFileToRemote(std::move(localPath), std::move(remoteDirectory));
}

QCoro::Task<> ChatAutomationServices::copyRemoteFileToLocal(QString localDirectory, QString remotePath)
{
    // The destination comes first here, while copyLocalFileToRemote() takes the source first. In
    // both the local path leads, and as both arguments are strings, a swap would still compile.
    co_await _remoteDesktop().copyRemoteFileToLocal(std::move(localDirectory), std::move(remotePath));
}

QCoro::Task<QList<LocalConversation>> ChatAutomationServices::conversations()
{
    co_return co_await _chat->getConversations();
}

QCoro::Task<> ChatAutomationServices::syncConversationRoster()
{
    co_await _chat->syncConversationRoster();
}

std::optional<ActiveGroupVoiceRoom> ChatAutomationServices::groupVoiceRoom(qint64 conversationId) const
{
    // A plain read with no await; empty when the chat service has no room to give for this
    // conversation.
    return _chat->groupVoiceRoomForConversation(conversationId);
}

QCoro::Task<> ChatAutomationServices::syncGroupVoiceRoom(qint64 conversationId)
{
    co_await _chat->syncGroupVoiceRoomForConversation(conversationId);
}

QCoro::Task<GroupCallRoomResult> ChatAutomationServices::createGroupVoiceRoom(qint64 conversationId)
{
    // Passes on the whole result, not just an id. Rooms are created, synced and looked up by
    // conversation id, but joined, connected and ended by room id.
    co_return co_await _chat->createGroupVoiceRoom(conversationId);
}

bool ChatAutomationServices::isJoined(const ActiveGroupVoiceRoom &room) const
{
    return _chat->isJoinedToGroupVoiceRoom(room);
}

QCoro::Task<> ChatAutomationServices::joinGroupVoiceRoom(QString roomId)
{
    co_await _chat->joinGroupVoiceRoom(std::move(roomId));
}

QCoro::Task<> ChatAutomationServices::ensureGroupVoiceRoomMediaConnected(QString roomId)
{
    co_await _chat->ensureGroupVoiceRoomMediaConnected(std::move(roomId));
}

QCoro::Task<> ChatAutomationServices::endGroupVoiceRoom(QString roomId)
{
    co_await _chat->endGroupVoiceRoom(std::move(roomId));
}

std::optional<GroupCallMediaSnapshot> ChatAutomationServices::groupMediaSnapshot() const
{
    return _chat->groupCallMediaService().currentSnapshot();
}
