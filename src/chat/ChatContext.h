#pragma once

#include "chat/ChatOwnedServices.h"
#include "chat/ChatStreams.h"
#include "chat/DeliveryDuty.h"
#include "db/LocalPrivateContactNote.h"
#include "db/MessageStore.h"
#include "platform/Log.h"
#include "protocol/AccountSession.h"
#include "protocol/PresenceEvent.h"
#include "protocol/TalvoProtocolClient.h"
#include "settings/ContactCallPrivacy.h"
#include "settings/ProfileRoots.h"

#include <QHash>

#include <memory>

// What the parts of one chat service share: the current login and connection, the store, the
// owned services, the profile's roots, its delivery duty, the change streams, the caches of this
// session and the two flags that end everything (disposed, session ended).
//
// Every asynchronous step of the chat service holds the context (shared_from_this) for as long as
// it runs and checks the disposed flag after each wait before it touches the store, a stream or
// the network: the service may be disposed while any step waits. Single-threaded.
class ChatContext : public std::enable_shared_from_this<ChatContext>
{
public:
    ChatContext(AccountSession session, std::shared_ptr<MessageStore> store, ProfileRoots roots,
                DeliveryDuty::Role role = DeliveryDuty::Role::main);
    ChatContext(const ChatContext &) = delete;
    ChatContext &operator=(const ChatContext &) = delete;

    // The login of now; replaced whole after a reconnect or token refresh.
    const AccountSession &session() const { return _session; }
    void setSession(AccountSession session) { _session = std::move(session); }

    MessageStore &store() const { return *_store; }
    const ProfileRoots &roots() const { return _roots; }
    // Asked before the outbox is delivered, a pushed message stored or the key store advanced.
    DeliveryDuty &delivery() { return _delivery; }

    // Installed once, right after construction; a second time is a state error.
    void installServices(ChatOwnedServices services);
    E2eService &e2e() const { return *_services.e2e; }
    MediaService &media() const { return *_services.media; }
    LinkPreviewService &linkPreviews() const { return *_services.linkPreviews; }
    GroupVoiceMediaEngine &groupVoice() const { return *_services.groupVoice; }
    CallMediaEngine &voiceCalls() const { return *_services.voiceCalls; }
    RemoteDesktopEngine &remoteDesktop() const { return *_services.remoteDesktop; }

    bool isDisposed() const { return _disposed; }
    void markDisposed() { _disposed = true; }
    // Throws the state error "ChatService has been disposed." once disposed.
    void ensureActive() const;
    bool isSessionEnded() const { return _sessionEnded; }
    void markSessionEnded() { _sessionEnded = true; }

    // The current connection, or none while no usable one is attached.
    const std::shared_ptr<TalvoProtocolClient> &client() const { return _client; }
    void setClient(std::shared_ptr<TalvoProtocolClient> client) { _client = std::move(client); }

    ChatConnectionState connectionState() const { return _connectionState; }
    // Announces the state only when it changes (and never once disposed). Reconnecting without a
    // usable connection also takes everyone's presence offline, here and in the store, once until
    // the state is connected again.
    void setConnectionState(ChatConnectionState state);

    ChatStreams &streams() { return _streams; }
    // Raise a change unless disposed.
    void announceConversations();
    void announceMessages(qint64 conversationId);
    void announceContacts();
    void announceCallHistory();
    void announcePrivateNotes();
    void announceProfile();
    void announceGroupVoiceRooms();

    // This session's caches, by UIN text.
    QHash<QString, PresenceEvent> presence;
    QHash<QString, ContactCallPrivacy> callPrivacy;
    QHash<QString, LocalPrivateContactNote> privateNotes;

    // The account's fields of a log line (the UIN, this device).
    LogField uinField() const { return {QStringLiteral("uin"), _session.uin}; }
    LogField deviceField() const { return {QStringLiteral("device"), _session.deviceId}; }

private:
    void _forgetPresence();
    static QCoro::Task<> _markContactsOffline(std::shared_ptr<ChatContext> self);

    AccountSession _session;
    std::shared_ptr<MessageStore> _store;
    ProfileRoots _roots;
    DeliveryDuty _delivery;
    ChatOwnedServices _services;
    bool _servicesInstalled = false;
    bool _disposed = false;
    bool _sessionEnded = false;
    bool _presenceForgotten = false;
    std::shared_ptr<TalvoProtocolClient> _client;
    ChatConnectionState _connectionState = ChatConnectionState::connected;
    ChatStreams _streams;
};
