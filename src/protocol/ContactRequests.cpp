#include "protocol/ContactRequests.h"

#include "protocol/EmbeddedList.h"
#include "protocol/RequestType.h"
#include "protocol/TalvoProtocolClient.h"
#include "protocol/TlvValue.h"

QCoro::Task<ContactInfo> ContactRequests::lookupUser(TalvoProtocolClient &client, qint64 uin)
{
    const QList<TlvField> fields{{2, TlvValue:: id(uin)}};
    co_return ContactInfo::fromUserReply(co_await client.request(RequestType::lookupUser, fields));
}

QCoro::Task<ContactInfo> ContactRequests::lookupUserByUsername(TalvoProtocolClient &client, QString username)
{
    const QList<TlvField> fields{{2, TlvValue:: id(0)}, {3, TlvValue::string(username)}};
    co_return ContactInfo::fromUserReply(co_await client.request(RequestType::lookupUser, fields));
}

QCoro::Task<bool> ContactRequests::updateContact(TalvoProtocolClient &client, int action, qint64 uin)
{
    const QList<TlvField> fields{{2, TlvValue::uint8(quint8(action))}, {3, TlvValue:: id(uin)}};
    const TlvMap reply = co_await client.request(RequestType::updateContact, fields);
    co_return reply.optional(4, TlvValue::readFlag).value_or(false);
}

QCoro::Task<QList<ContactInfo>> ContactRequests::listContacts(TalvoProtocolClient &client)
{
    const TlvMap reply = co_await client.request(RequestType::listContacts, QList<TlvField>());
    co_return readEmbeddedList(reply, 3, ContactInfo::fromContactItem);
}

QCoro::Task<> ContactRequests::setCallPrivacyPolicy(TalvoProtocolClient &client, int policy, qint64 uin)
{
    const QList<TlvField> fields{{2, TlvValue:: id(uin)}, {3, TlvValue::uint8(quint8(policy))}};
    co_await client.request(RequestType::setCallPrivacyPolicy, fields);
}

QCoro::Task<QList<CallPrivacyPolicyEntry>> ContactRequests::listCallPrivacyPolicies(TalvoProtocolClient &client)
{
    const TlvMap reply = co_await client.request(RequestType::listCallPrivacyPolicies, QList<TlvField>());
    co_return readEmbeddedList(reply, 2, CallPrivacyPolicyEntry::fromTlv);
}

QCoro::Task<QList<ConversationRosterEntry>> ContactRequests::listConversations(TalvoProtocolClient &client)
{
    const TlvMap reply = co_await client.request(RequestType::listConversations, QList<TlvField>());
    co_return readEmbeddedList(reply, 3, ConversationRosterEntry::fromTlv);
}

QCoro::Task<StartPmResult> ContactRequests::startPm(TalvoProtocolClient &client, qint64 peerUin)
{
    const QList<TlvField> fields{{2, TlvValue:: id(peerUin)}};
    co_return StartPmResult::fromTlv(co_await client.request(RequestType::startPm, fields));
}

QCoro::Task<> ContactRequests::deleteConversation(TalvoProtocolClient &client, qint64 conversationId)
{
    const QList<TlvField> fields{{2, TlvValue:: id(conversationId)}};
    co_await client.request(RequestType::deleteConversation, fields);
}

QCoro::Task<> ContactRequests::updateProfile(TalvoProtocolClient &client, ProfileChanges changes)
{
    QList<TlvField> fields;
    if (changes.displayName) {
        fields.append({2, TlvValue::string(*changes.displayName)});
    }
    if (changes.username) {
        fields.append({3, TlvValue::string(*changes.username)});
    }
    if (changes.avatarRef) {
        fields.append({5, TlvValue::string(*changes.avatarRef)});
    }
    co_await client.request(RequestType::updateProfile, fields);
}
