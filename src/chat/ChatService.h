#pragma once

#include "chat/ActiveCallSession.h"
#include "chat/ChatChangeStream.h"
#include "chat/ChatConnectionState.h"
#include "chat/ChatDependencies.h"
#include "chat/ChatSessionCallbacks.h"
#include "chat/engines/GroupCallMediaSnapshot.h"
#include "db/LocalContact.h"
#include "db/LocalConversation.h"
#include "db/MessageStore.h"
#include "platform/EventStream.h"
#include "protocol/AccountSession.h"
#include "protocol/TalvoProtocolClient.h"

#include <QCoroTask>

#include <memory>
#include <optional>

struct ChatCore;

// The options of ChatService::syncTasks.
struct SyncTasksOptions
{
    // Only this conversation's tasks; all when none.
    std::optional<qint64> parentConversationId;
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
