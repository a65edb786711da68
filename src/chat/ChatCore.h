#pragma once

#include "chat/AvatarCache.h"
#include "chat/CallController.h"
#include "chat/ChatContext.h"
#include "chat/ChatDependencies.h"
#include "chat/ChatSessionCallbacks.h"
#include "chat/ConnectionSupervisor.h"
#include "chat/ContactDirectory.h"
#include "chat/ConversationAdmin.h"
#include "chat/ConversationCleanup.h"
#include "chat/ConversationPushes.h"
#include "chat/ConversationSecurity.h"
#include "chat/DeferredStartup.h"
#include "chat/EncryptedFanout.h"
#include "chat/Forwarder.h"
#include "chat/GroupVoiceRooms.h"
#include "chat/HistoryGapFill.h"
#include "chat/MediaAccess.h"
#include "chat/MediaRequestRunner.h"
#include "chat/MediaSender.h"
#include "chat/MessageActions.h"
#include "chat/MessageIngest.h"
#include "chat/MessageResolver.h"
#include "chat/Outbox.h"
#include "chat/PrivateContactNotes.h"
#include "chat/PushDispatcher.h"
#include "chat/RequestQueue.h"
#include "chat/ServerSync.h"
#include "chat/TaskDirectory.h"
#include "chat/TranscriptionJobs.h"
#include "chat/TypingMarks.h"

#include <QCoroTask>

#include <memory>

// The parts of one chat service, wired together: its context, the connection supervisor with the
// push dispatcher, the request queue, the media request runner, conversation security and cleanup,
// message resolution, the outbox, the server sync, contacts, tasks and notes, the push handlers,
// the ingest of messages, the message actions, the deferred start-up, the calls and the group voice
// rooms. ChatService is the facade over it.
struct ChatCore
{
    ChatCore(std::shared_ptr<TalvoProtocolClient> client, ChatSessionCallbacks callbacks, AccountSession session,
             std::shared_ptr<MessageStore> store, ChatDependencies dependencies);
    ChatCore(const ChatCore &) = delete;
    ChatCore &operator=(const ChatCore &) = delete;

    // Attaches the first connection and starts the bootstrap and the deferred steps.
    void start();
    // In this order: the disposed flag, the reconnect timer, the push registrations, every
    // subscription, the group voice, remote desktop and call engines, the connection (with a
    // goodbye), the streams. Waits for nothing the session's end waits for.
    static QCoro::Task<> dispose(std::shared_ptr<ChatCore> core);

    std::shared_ptr<ChatContext> context;
    std::shared_ptr<TalvoProtocolClient> initialClient;
    std::shared_ptr<PushDispatcher> dispatcher;
    std::shared_ptr<ConnectionSupervisor> supervisor;
    std::shared_ptr<RequestQueue> queue;
    std::shared_ptr<MediaRequestRunner> media;
    std::shared_ptr<ConversationCleanup> cleanup;
    std::shared_ptr<ConversationSecurity> security;
    std::shared_ptr<MessageResolver> resolver;
    std::shared_ptr<EncryptedFanout> fanout;
    std::shared_ptr<Outbox> outbox;
    std::shared_ptr<HistoryGapFill> gaps;
    std::shared_ptr<ServerSync> sync;
    std::shared_ptr<ContactDirectory> contacts;
    std::shared_ptr<TaskDirectory> tasks;
    std::shared_ptr<PrivateContactNotes> notes;
    std::shared_ptr<TypingMarks> typing;
    std::shared_ptr<ConversationPushes> pushes;
    std::shared_ptr<MessageIngest> ingest;
    std::shared_ptr<MessageActions> actions;
    std::shared_ptr<DeferredStartup> startup;
    // ---- media and administration ----
    std::shared_ptr<MediaAccess> mediaAccess;
    std::shared_ptr<MediaSender> mediaSender;
    std::shared_ptr<Forwarder> forwarder;
    std::shared_ptr<AvatarCache> avatars;
    std::shared_ptr<ConversationAdmin> admin;
    std::shared_ptr<TranscriptionJobs> transcription;
    std::shared_ptr<ActiveCallKeeper> callKeeper;
    std::shared_ptr<CallDiagnostics> callDiagnostics;
    std::shared_ptr<CallController> calls;
    std::shared_ptr<GroupVoiceRooms> groupVoiceRooms;
};
