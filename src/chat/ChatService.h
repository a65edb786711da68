#pragma once

#include "chat/ActiveCallSession.h"
#include "chat/ChatChangeStream.h"
#include "chat/ChatConnectionState.h"
#include "chat/ChatDependencies.h"
#include "chat/ChatSessionCallbacks.h"
#include "chat/GroupVoiceRoom.h"
#include "calls/group/GroupCallMediaSnapshot.h"
#include "chat/Outbox.h"
#include "chat/TaskDirectory.h"
#include "db/LocalCallHistoryEntry.h"
#include "db/LocalContact.h"
#include "db/LocalMediaEntry.h"
#include "db/LocalMessageTranscript.h"
#include "db/LocalConversation.h"
#include "db/LocalMessage.h"
#include "db/LocalMessageSearchHit.h"
#include "db/LocalPrivateContactNote.h"
#include "db/MessageStore.h"
#include "db/OutboxMessage.h"
#include "platform/EventStream.h"
#include "protocol/AccountSession.h"
#include "protocol/CallMessages.h"
#include "protocol/ContactMessages.h"
#include "protocol/DeviceMessages.h"
#include "protocol/GroupMessages.h"
#include "protocol/MessagingMessages.h"
#include "protocol/PresenceEvent.h"
#include "protocol/TalvoProtocolClient.h"
#include "protocol/TaskMessages.h"
#include "settings/ContactCallPrivacy.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

struct ChatCore;
class VideoRenderer;

// The options of ChatService::syncTasks.
struct SyncTasksOptions
{
    // Only this conversation's tasks; all when none.
    std::optional<qint64> parentConversationId;
};

// The options of ChatService::fetchHistory and getMessages.
struct HistoryPageOptions
{
    // The page before this seq; the newest when none.
    std::optional<qint64> beforeSeq;
};

// The options of ChatService::startPm.
struct StartPmOptions
{
    std::optional<QString> title;
};

// The per-account service every screen works through once the user is signed in. It owns the
// connection to the server (every request runs through its one queue), the account's store and
// the services below it, follows every server push, reconnects, keeps the store in step with the
// server and announces each change on its streams.
//
// Built with the connection already signed in, the shell's three session callbacks, the login and
// the store; nothing is sent or followed before initialize(). dispose() ends it for good: later
// requests fail with "ChatService has been disposed." and nothing more is announced. Everything
// runs on the thread that built it. The service may be destroyed while steps still run; they stop
// at their next check.
class ChatService
{
public:
    ChatService(std::shared_ptr<TalvoProtocolClient> client,
                ChatSessionCallbacks::SessionInvalidated onSessionInvalidated,
                ChatSessionCallbacks::SessionUpdated onSessionUpdated,
                ChatSessionCallbacks::ConnectAuthenticated connectAuthenticated, AccountSession session,
                std::shared_ptr<MessageStore> store, ChatDependencies dependencies = {});
    ~ChatService();
    ChatService(const ChatService &) = delete;
    ChatService &operator=(const ChatService &) = delete;

    // Attaches the connection, then starts the background bootstrap and the deferred start-up steps
    // without waiting for them. A failure to attach reaches the caller.
    QCoro::Task<> initialize();
    // Stops timers, subscriptions and engines and closes the connection with a goodbye. May be
    // called from within the session-invalidated callback; it never waits for that callback.
    QCoro::Task<> dispose();

    ChatConnectionState connectionState() const;
    // The login of now (refreshed by every reconnect).
    AccountSession session() const;
    // Takes a login the shell refreshed on a connection of its own (an invite, a link approval):
    // its tokens are the only ones that still work.
    void adoptSession(AccountSession session);

    QCoro::Task<QList<LocalConversation>> getConversations();
    QCoro::Task<std::optional<LocalConversation>> getConversation(qint64 conversationId);
    QCoro::Task<QList<LocalContact>> getContacts();
    QCoro::Task<std::optional<LocalContact>> getContact(QString uin);

    // The server sync again, without the device keys; called when the application is resumed.
    QCoro::Task<> refreshOnForeground();
    QCoro::Task<> syncContacts();
    QCoro::Task<> syncContactCallPrivacyPolicies();
    QCoro::Task<> syncConversationRoster();
    QCoro::Task<> syncTasks(SyncTasksOptions options = {});
    QCoro::Task<> refreshConversationSecurity(qint64 conversationId);

    // ---- messages ----
    // The server's page as it came, after storing what of it resolves.
    QCoro::Task<HistoryResult> fetchHistory(qint64 conversationId, HistoryPageOptions options = {});
    // Reports the conversation read up to the seq (only a higher one than before counts).
    void markRead(qint64 conversationId, qint64 seq);
    // One stored page, oldest first, with reaction summaries as the user sees them.
    QCoro::Task<QList<LocalMessage>> getMessages(qint64 conversationId, int pageSize, HistoryPageOptions options = {});
    // The same page as the conversation screen shows it: a recorded gap of the stored history
    // among its messages is first filled from the server, as far as it answers.
    QCoro::Task<QList<LocalMessage>> getMessagesFillingGaps(qint64 conversationId, int pageSize,
                                                            HistoryPageOptions options = {});
    QCoro::Task<std::optional<LocalMessage>> getMessageById(qint64 messageId);
    // The newest recorded gap of the stored history that reaches into the stretch of seqs (both
    // ends included): where a page of stored messages may lack what the server has.
    QCoro::Task<std::optional<LocalHistoryGap>> getNewestHistoryGapWithin(qint64 conversationId, qint64 fromSeq,
                                                                          qint64 toSeq);

    // ---- the outbox ----
    QCoro::Task<SendMessageDisposition> sendMessage(qint64 conversationId, QString text,
                                                    std::optional<qint64> replyTo = std::nullopt);
    QCoro::Task<QList<OutboxMessage>> getPendingOutboxMessages(qint64 conversationId);
    QCoro::Task<> retryOutboxMessage(QString clientMessageId);
    QCoro::Task<> cancelOutboxMessage(QString clientMessageId);
    // Whether the row failed for good and waits for Retry or Cancel; a row whose last attempt met
    // a broken connection has not (it goes again after the reconnect), whatever its error text.
    bool hasOutboxMessageFailed(const QString &clientMessageId) const;

    // ---- edits, deletions, reactions, pins, typing ----
    // False where the conversation's text is end-to-end encrypted: the screens offer no edit there.
    static bool isMessageEditingAvailable(const LocalConversation &conversation);
    QCoro::Task<> editMessage(qint64 conversationId, qint64 messageId, QString text);
    // scope 0: for the user only; 1: for everyone.
    QCoro::Task<> deleteMessages(qint64 conversationId, QList<qint64> messageIds, int scope);
    QCoro::Task<> toggleReaction(qint64 conversationId, QString emoji, qint64 messageId);
    QCoro::Task<> pinMessage(qint64 conversationId, qint64 messageId);
    QCoro::Task<> unpinMessage(qint64 conversationId, qint64 messageId);
    bool isMessagePinned(qint64 conversationId, qint64 messageId) const;
    QList<qint64> pinnedMessageIdsForConversation(qint64 conversationId) const;
    void sendTypingStart(qint64 conversationId);
    void sendTypingStop(qint64 conversationId);

    // ---- contacts, private conversations, tasks, notes ----
    QCoro::Task<bool> addContact(qint64 uin);
    QCoro::Task<bool> removeContact(qint64 uin);
    QCoro::Task<> setContactLocalDisplayName(QString uin, std::optional<QString> name);
    QCoro::Task<std::optional<ContactInfo>> lookupUser(qint64 uin);
    QCoro::Task<std::optional<ContactInfo>> lookupUserByUsername(QString username);
    QCoro::Task<StartPmResult> startPm(qint64 uin, StartPmOptions options = {});
    QCoro::Task<StartPmResult> startSavedMessages();
    QCoro::Task<std::optional<LocalConversation>> createTask(CreateTaskOptions task);
    QCoro::Task<std::optional<LocalConversation>> updateTaskStatus(qint64 taskConversationId, int status,
                                                                   UpdateTaskStatusOptions options = {});
    QCoro::Task<QList<LocalConversation>> getTaskConversations(std::optional<qint64> parentConversationId);
    QCoro::Task<> setPrivateContactNote(QString subjectUin, QString text);
    QCoro::Task<> deletePrivateContactNote(QString subjectUin);
    bool hasPrivateContactNoteForUin(const QString &uin) const;
    std::optional<LocalPrivateContactNote> privateContactNoteForUin(const QString &uin) const;
    std::optional<PresenceEvent> presenceForUin(const QString &uin) const;
    std::optional<QString> typingUinForConversation(qint64 conversationId) const;
    bool isConversationMuted(qint64 conversationId) const;
    bool isConversationNotificationSoundEnabled(qint64 conversationId) const;
    bool isConversationPinned(qint64 conversationId) const;
    // Saves the pin settings, whose store notifies its own listeners; the service announces nothing.
    QCoro::Task<> setConversationPinned(qint64 conversationId, bool pinned);

    // ---- local search ----
    QCoro::Task<QList<LocalConversation>> searchConversations(QString query);
    QCoro::Task<QList<LocalContact>> searchContacts(QString query);
    QCoro::Task<QList<LocalConversation>> searchTaskConversations(QString query);
    QCoro::Task<QList<LocalMessageSearchHit>> searchMessagesGlobal(QString query);
    QCoro::Task<QList<LocalMessageSearchHit>> searchLinkMessagesGlobal(QString query);
    QCoro::Task<QList<LocalMessageSearchHit>> searchMediaMessagesGlobal(QString query);
    QCoro::Task<QList<LocalMessageSearchHit>> searchFileMessagesGlobal(QString query);
    QCoro::Task<QList<LocalMessageSearchHit>> searchVoiceMessagesGlobal(QString query);

    // ---- media messages and local media ----
    // Each completes when the message is delivered, or kept for a later attempt after a broken
    // connection; other failures are thrown (the row stays for Retry or Cancel).
    QCoro::Task<> sendImage(std::optional<QString> caption, qint64 conversationId, QString file,
                            std::optional<qint64> replyTo = std::nullopt);
    QCoro::Task<> sendVideo(qint64 conversationId, QString file, std::optional<qint64> replyTo = std::nullopt);
    QCoro::Task<> sendFile(qint64 conversationId, QString file, std::optional<qint64> replyTo = std::nullopt);
    // `staged`, when given, hears when the service holds its own copy of the note (the recording
    // may go from then on, whatever the delivery does).
    QCoro::Task<> sendVoiceNote(qint64 conversationId, QString file, std::optional<qint64> replyTo = std::nullopt,
                                std::function<void()> staged = {});
    QCoro::Task<std::optional<LocalMediaEntry>> getMediaEntry(QString mediaRef);
    // Whether the media's content is on this device, so that showing it needs no download.
    QCoro::Task<bool> isMediaOnDevice(QString mediaRef);
    // Local files with the media's plain content.
    QCoro::Task<QString> loadMediaFile(QString mediaRef, QString fileNameHint);
    QCoro::Task<QString> loadImageFile(QString mediaRef);
    QCoro::Task<QByteArray> loadImageBytes(QString mediaRef);
    QCoro::Task<QString> loadPlayableVideoFile(QString mediaRef, QString fileNameHint);
    QCoro::Task<> openAttachment(QString mediaRef, QString fileNameHint);
    QCoro::Task<> openPlayableVideoAttachment(QString mediaRef, QString fileNameHint);
    // ---- avatars and own profile ----
    // Synchronous: the file known now, or none; what is missing loads in the background and the
    // contacts and conversations are announced when it arrives.
    std::optional<QString> avatarPathForUin(const QString &uin, std::optional<QString> avatarRefHint = std::nullopt);
    std::optional<QString> avatarPathForConversation(const std::optional<LocalConversation> &conversation);
    QCoro::Task<> updateGroupAvatarFromFile(qint64 conversationId, QString file);
    QCoro::Task<> updateChannelAvatarFromFile(qint64 conversationId, QString file);
    QCoro::Task<> clearGroupAvatar(qint64 conversationId);
    QCoro::Task<> clearChannelAvatar(qint64 conversationId);
    QCoro::Task<> updateSelfAvatarFromFile(QString file);
    QCoro::Task<> clearSelfAvatar();
    QCoro::Task<> updateProfile(ProfileChanges changes);

    // ---- groups, channels and devices ----
    QCoro::Task<CreateGroupResult> createGroup(QList<qint64> memberUins, QString title);
    QCoro::Task<CreateChannelResult> createChannel(QString title);
    QCoro::Task<QList<GroupMember>> listGroupMembers(qint64 conversationId);
    QCoro::Task<QList<GroupMember>> listChannelMembers(qint64 conversationId);
    QCoro::Task<> leaveGroup(qint64 conversationId);
    QCoro::Task<> unsubscribeFromChannel(qint64 conversationId);
    QCoro::Task<> deleteChat(qint64 conversationId);
    QCoro::Task<> inviteToGroup(qint64 conversationId, qint64 uin);
    QCoro::Task<> inviteToChannel(qint64 conversationId, qint64 uin);
    QCoro::Task<> kickFromGroup(qint64 conversationId, qint64 memberUin);
    QCoro::Task<> removeChannelMember(qint64 conversationId, qint64 memberUin);
    QCoro::Task<> setGroupMemberRole(qint64 conversationId, qint64 memberUin, int role);
    QCoro::Task<> setChannelMemberRole(qint64 conversationId, qint64 memberUin, int role);
    QCoro::Task<> setGroupMemberPolicy(qint64 conversationId, qint64 memberUin, std::optional<bool> banned, std::optional<bool> canSend);
    QCoro::Task<> setChannelMemberPolicy(qint64 conversationId, qint64 memberUin, bool banned);
    QCoro::Task<QList<OwnDeviceInfo>> listMyDevices();
    QCoro::Task<bool> revokeDevice(QString deviceId);

    // ---- transcription ----
    QCoro::Task<> transcribeMessageMedia(LocalMessage message);
    QCoro::Task<std::optional<LocalMessageTranscript>> getMessageTranscript(qint64 messageId);

    // Completes when the sent copy is stored.
    QCoro::Task<> forwardMessage(qint64 sourceConversationId, LocalMessage source, qint64 targetConversationId);
    // ---- calls, remote desktop requests, call diagnostics ----
    QCoro::Task<CallStartResult> startCall(qint64 conversationId, CallMediaType mediaType);
    // Asks the conversation's peer to share their screen with this device.
    QCoro::Task<CallStartResult> startRemoteDesktop(qint64 conversationId);
    QCoro::Task<CallActionResult> acceptCall(QString callId);
    QCoro::Task<CallActionResult> rejectCall(QString callId);
    QCoro::Task<CallActionResult> hangupCall(QString callId);
    QCoro::Task<> setCallMuted(bool muted);
    QCoro::Task<> setSpeakerOn(bool on);
    bool hasRemoteCallVideo() const;
    VideoRenderer *localVideoRenderer() const;
    VideoRenderer *remoteVideoRenderer() const;
    std::optional<ActiveCallSession> activeCall() const;
    // Newest first.
    QCoro::Task<QList<LocalCallHistoryEntry>> getCallHistory(int limit = 50);
    QCoro::Task<> deleteCallHistoryEntry(QString callId);
    QCoro::Task<> setContactCallPrivacy(QString uin, ContactCallPrivacy privacy);
    ContactCallPrivacy contactCallPrivacyForUin(const QString &uin) const;
    // The server's report id.
    QCoro::Task<QString> uploadCallDiagnostics(QString callId);

    // ---- group voice rooms ----
    QCoro::Task<GroupCallRoomResult> createGroupVoiceRoom(qint64 conversationId);
    QCoro::Task<GroupCallParticipantResult> joinGroupVoiceRoom(QString roomId);
    QCoro::Task<GroupCallParticipantResult> leaveGroupVoiceRoom(QString roomId);
    QCoro::Task<GroupCallParticipantResult> endGroupVoiceRoom(QString roomId);
    // True when the conversation has a live room.
    QCoro::Task<bool> syncGroupVoiceRoomForConversation(qint64 conversationId);
    QCoro::Task<> ensureGroupVoiceRoomMediaConnected(QString roomId);
    bool isConnectedToGroupVoiceRoomMedia(const QString &roomId) const;
    std::optional<ActiveGroupVoiceRoom> groupVoiceRoomForConversation(qint64 conversationId) const;
    bool isJoinedToGroupVoiceRoom(const ActiveGroupVoiceRoom &room) const;
    QList<ActiveGroupVoiceRoom> visibleGroupVoiceRooms() const;
    QList<GroupVoiceHistoryEvent> groupVoiceHistoryForConversation(qint64 conversationId) const;
    QCoro::Task<> setGroupVoiceRoomMuted(bool muted);
    QCoro::Task<> setGroupVoiceRoomSpeakerOn(bool on);

    ChatChangeStream<> onConversationsChanged() const;
    ChatChangeStream<qint64> onMessagesChanged() const;
    ChatChangeStream<> onContactsChanged() const;
    ChatChangeStream<> onProfileChanged() const;
    ChatChangeStream<> onPrivateContactNotesChanged() const;
    ChatChangeStream<std::optional<ActiveCallSession>> onCallStateChanged() const;
    ChatChangeStream<> onCallHistoryChanged() const;
    ChatChangeStream<> onGroupVoiceRoomsChanged() const;
    ChatChangeStream<ChatConnectionState> onConnectionStateChanged() const;
    // The group voice media client's own stream, as it is.
    EventStream<std::optional<GroupCallMediaSnapshot>> onGroupVoiceMediaChanged() const;

    // The engines the screens drive themselves.
    GroupVoiceMediaEngine &groupCallMediaService() const;
    RemoteDesktopEngine &remoteDesktopService() const;

    // The parts behind the facade, for the components built over them.
    ChatCore &core() const { return *_core; }

private:
    std::shared_ptr<ChatCore> _core;
};
