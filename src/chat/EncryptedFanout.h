#pragma once

#include "chat/ChatContext.h"
#include "chat/ConversationSecurity.h"
#include "db/LocalConversation.h"
#include "db/OutboxMessage.h"
#include "protocol/LinkPreviewSnapshot.h"
#include "protocol/MessagingMessages.h"

#include "crypto/SecretBytes.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// What of a media message is encrypted per device beside its caption.
struct EncryptedPmMedia
{
    int contentType = 0;
    QString caption;
    QString mediaRef;
    SecretBytes key;
    QString mimeType;
    qint64 fileSize = 0;
    std::optional<qint64> replyTo;
};

// One text of the outbox sent end to end: encrypted once per device (the peer's and the user's
// other devices) and sent as one request per device, all within the one request of the queue that
// the caller runs it in, on that request's connection, each request with the row's client message
// id (a repeat after a broken connection is then answered by the server's duplicate check).
//
// Fails with "No E2E-ready devices are available for this PM." when no device of the peer would
// get a copy (none at all where the conversation names no peer), rather than reach only the
// user's own devices. In the saved-messages conversation, when no other device of the user holds
// a session, it sends nothing and gives none: the caller sends the text in the plain form.
class EncryptedFanout : public std::enable_shared_from_this<EncryptedFanout>
{
public:
    EncryptedFanout(std::shared_ptr<ChatContext> context, std::shared_ptr<ConversationSecurity> security);

    // The server's reply to the first copy; the security state is refreshed afterwards.
    QCoro::Task<std::optional<SendMessageResult>> send(std::shared_ptr<TalvoProtocolClient> client,
                                                       LocalConversation conversation, OutboxMessage row,
                                                       std::optional<LinkPreviewSnapshot> preview);

    // Any text, with `envelope` giving what travels in the clear beside each copy (client message
    // id, reply-to id, forward fields).
    QCoro::Task<SendMessageResult> sendText(std::shared_ptr<TalvoProtocolClient> client,
                                            LocalConversation conversation, QString text, SendMessageOptions envelope,
                                            std::optional<LinkPreviewSnapshot> preview);
    // A media message whose file is already uploaded as an encrypted blob: its key and type go to
    // each device inside the encrypted copy; `envelope` gives what travels in the clear beside each
    // copy (client message id, media reference, reply-to id, forward fields). Fails like send() when no device of the peer gets one.
    QCoro::Task<SendMessageResult> sendMedia(std::shared_ptr<TalvoProtocolClient> client,
                                             LocalConversation conversation, EncryptedPmMedia media,
                                             SendMessageOptions envelope,
                                             std::optional<LinkPreviewSnapshot> preview);

private:
    // One request per target with the envelope, once a peer's device is among them; then the
    // security state is refreshed. The first reply.
    QCoro::Task<SendMessageResult> _sendToTargets(std::shared_ptr<TalvoProtocolClient> client,
                                                  LocalConversation conversation, QList<EncryptedPmTarget> targets,
                                                  SendMessageOptions envelope);
    // Whether a device of the user other than this one holds a session, after the sessions with
    // the user's devices were made sure of.
    QCoro::Task<bool> _userHasOtherDevice(std::shared_ptr<TalvoProtocolClient> client);
    QCoro::Task<> _requirePeerCopy(QString peerUin, QList<EncryptedPmTarget> targets);

    std::shared_ptr<ChatContext> _context;
    std::shared_ptr<ConversationSecurity> _security;
};
