/*
 * Drives one signed-in protocol connection from plain blocking test code. Each call builds a
 * request on the shared client and lets TestAsync::run wait for its result, so steps happen in the
 * order a test writes them. Encrypted text takes a longer path: ratchet sessions are ensured
 * first, the end-to-end device then encrypts the text once per target, and each copy goes out as
 * its own request.
 */
#include "support/ChatTestPeer.h"

#include "e2e/TalvoE2eServerPort.h"
#include "protocol/ContactRequests.h"
#include "protocol/GroupRequests.h"
#include "protocol/MessagingRequests.h"
#include "protocol/TaskRequests.h"
#include "support/TestAsync.h"

// The server port is built from _client, not from signedIn, so _client must stay declared before
// _e2e in the class: members are initialised in declaration order.
ChatTestPeer::ChatTestPeer(AuthenticatedClientSession signedIn)
    : _client(signedIn.initialClient),
      _e2e(std::make_unique<E2eServiceDevice>(signedIn.session, std::make_unique<TalvoE2eServerPort>(_client)))
{}

ChatTestPeer::~ChatTestPeer()
{
    // Closing here, before the members are destroyed, means the end-to-end service and its port
    // still exist while the connection shuts down.
    TestAsync::run(_client->close());
}

void ChatTestPeer::publishKeys()
{
    _e2e->bootstrap();
}

qint64 ChatTestPeer::startPm(const QString &peerUin)
{
    return TestAsync::run(ContactRequests::startPm(*_client, peerUin.toLongLong())).conversationId;
}

SendMessageResult ChatTestPeer::sendEncryptedText(qint64 conversationId, const QString &peerUin, const QString &text)
{
    return _sendEncrypted(conversationId, peerUin, text, false);
}

SendMessageResult ChatTestPeer::sendDamagedText(qint64 conversationId, const QString &peerUin, const QString &text)
{
    return _sendEncrypted(conversationId, peerUin, text, true);
}

SendMessageResult ChatTestPeer::_sendEncrypted(qint64 conversationId, const QString &peerUin, const QString &text,
                                               bool damaged)
{
    E2eService &service = _e2e->service();
    // Sessions for this account's own devices and then for the peer's must be in place before
    // sendText encrypts.
    TestAsync::run(service.ensureUserRatchetSessions(_e2e->port(), false, session(), uin()));
    TestAsync::run(service.ensurePeerRatchetSessions(_e2e->port(), peerUin, session()));
    const QList<EncryptedPmTarget> targets = _e2e->sendText(conversationId, peerUin, text);
    // Fixed before the loop so that all copies of one text share it. The counter is raised first:
    // a device "d1" sends "d1:peer:1", then "d1:peer:2".
    const QString clientMessageId = deviceId() + QStringLiteral(":peer:") + QString::number(++_sent);
    std::optional<SendMessageResult> first;
    for (const EncryptedPmTarget &target : targets) {
        SendMessageOptions options;
        options.clientMessageId = clientMessageId;
        options.ciphertext = target.ciphertext;
        if (damaged) {
            // XOR with a non-zero value changes the byte whatever it was (0x00 becomes 0x5a, 0x5a
            // becomes 0x00) and keeps the length. The ciphertext must not be empty here.
            options.ciphertext->back() = char(options.ciphertext->back() ^ 0x5a);
        }
        options.targetDeviceId = target.targetDeviceId;
        options.x3dhHeader = target.sessionHeader;
        const SendMessageResult result =
            TestAsync::run(MessagingRequests::sendMessage(*_client, conversationId, options));
        // The first target's result stands for the whole message; later copies are still sent, but
        // their results are dropped.
        if (!first) {
            first = result;
        }
    }
    // Throws std::bad_optional_access when there was no target to send to.
    return first.value();
}

SendMessageResult ChatTestPeer::sendPlainText(qint64 conversationId, const QString &text, int contentType,
                                              std::optional<QString> mediaRef)
{
    SendMessageOptions options;
    options.contentType = contentType;
    options.text = text;
    options.mediaRef = std::move(mediaRef);
    return TestAsync::run(MessagingRequests::sendMessage(*_client, conversationId, options));
}

qint64 ChatTestPeer::createGroup(const QString &title, const QList<qint64> &members)
{
    return TestAsync::run(GroupRequests::createGroup(*_client, members, title)).conversationId;
}

qint64 ChatTestPeer::createChannel(const QString &title)
{
    return TestAsync::run(GroupRequests::createChannel(*_client, title)).conversationId;
}

void ChatTestPeer::inviteToChannel(qint64 conversationId, qint64 uin)
{
    TestAsync::run(GroupRequests::channelInvite(*_client, conversationId, uin));
}

void ChatTestPeer::addContact(qint64 uin)
{
    TestAsync::run(ContactRequests::updateContact(*_client, ContactRequests::addContact, uin));
}

void ChatTestPeer::setCallPrivacy(qint64 uin, int policy)
{
    TestAsync::run(ContactRequests::setCallPrivacyPolicy(*_client, policy, uin));
}

TaskConversationInfo ChatTestPeer::createTask(qint64 parentConversationId, const QString &title)
{
    CreateTaskOptions options;
    options.parentConversationId = parentConversationId;
    options.title = title;
    return TestAsync::run(TaskRequests::createTask(*_client, options));
}

void ChatTestPeer::updateProfile(const QString &displayName)
{
    // Only the display name is set; the other fields keep their defaults.
    ProfileChanges changes;
    changes.displayName = displayName;
    TestAsync::run(ContactRequests::updateProfile(*_client, changes));
}

void ChatTestPeer::deleteConversation(qint64 conversationId)
{
    TestAsync::run(ContactRequests::deleteConversation(*_client, conversationId));
}
