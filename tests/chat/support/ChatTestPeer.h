#pragma once

#include "account/AuthenticatedClientSession.h"
#include "protocol/MessagingMessages.h"
#include "protocol/TaskMessages.h"
#include "support/E2eServiceDevice.h"

#include <QList>
#include <QString>

#include <memory>

// A device of the test network that is not a chat service: a bare signed-in protocol connection
// with an end-to-end service of its own, doing what a user's other program would. Every step
// blocks until the server answered.
class ChatTestPeer
{
public:
    explicit ChatTestPeer(AuthenticatedClientSession signedIn);
    ~ChatTestPeer();
    ChatTestPeer(const ChatTestPeer &) = delete;
    ChatTestPeer &operator=(const ChatTestPeer &) = delete;

    TalvoProtocolClient &client() { return *_client; }
    const AccountSession &session() const { return _e2e->session(); }
    const QString &uin() const { return _e2e->uin(); }
    const QString &deviceId() const { return _e2e->deviceId(); }
    E2eServiceDevice &e2e() { return *_e2e; }

    // Publishes the device's identity and prekeys.
    void publishKeys();

    qint64 startPm(const QString &peerUin);
    // Encrypts the text for every device of the peer and of this account that the server lists
    // (sessions made first) and sends one copy per device under one client message id.
    SendMessageResult sendEncryptedText(qint64 conversationId, const QString &peerUin, const QString &text);
    // As sendEncryptedText, with every copy damaged on its way (its last byte changed): no device
    // can read it.
    SendMessageResult sendDamagedText(qint64 conversationId, const QString &peerUin, const QString &text);
    SendMessageResult sendPlainText(qint64 conversationId, const QString &text, int contentType = 0,
                                    std::optional<QString> mediaRef = std::nullopt);
    qint64 createGroup(const QString &title, const QList<qint64> &members);
    qint64 createChannel(const QString &title);
    void inviteToChannel(qint64 conversationId, qint64 uin);
    void addContact(qint64 uin);
    // 0 allow, 1 blocked, 2 invisible
    void setCallPrivacy(qint64 uin, int policy);
    TaskConversationInfo createTask(qint64 parentConversationId, const QString &title);
    void updateProfile(const QString &displayName);
    void deleteConversation(qint64 conversationId);

private:
    SendMessageResult _sendEncrypted(qint64 conversationId, const QString &peerUin, const QString &text, bool damaged);

    std::shared_ptr<TalvoProtocolClient> _client;
    std::unique_ptr<E2eServiceDevice> _e2e;
    int _sent = 0;
};
