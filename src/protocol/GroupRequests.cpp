#include "protocol/GroupRequests.h"

#include "protocol/EmbeddedList.h"
#include "protocol/RequestType.h"
#include "protocol/TalvoProtocolClient.h"
#include "protocol/TlvValue.h"

namespace {

QList<TlvField> memberFields(qint64 conversationId, qint64 memberUin)
{
    return {{2, TlvValue:: id(conversationId)}, {3, TlvValue:: id(memberUin)}};
}

QList<TlvField> roleFields(qint64 conversationId, int role, qint64 memberUin)
{
    return {{2, TlvValue:: id(conversationId)}, {3, TlvValue:: id(memberUin)}, {4, TlvValue::uint8(quint8(role))}};
}

QList<TlvField> avatarFields(const QString &avatarRef, qint64 conversationId)
{
    return {{2, TlvValue:: id(conversationId)}, {4, TlvValue::string(avatarRef)}};
}

} // namespace

QCoro::Task<> GroupRequests::_send(TalvoProtocolClient &client, quint8 type, QList<TlvField> fields)
{
    co_await client.request(type, std::move(fields)); // the reply carries nothing we keep
}

QCoro::Task<QList<GroupMember>> GroupRequests::_listMembers(TalvoProtocolClient &client, quint8 type, qint64 conversationId)
{
    const QList<TlvField> fields{{2, TlvValue:: id(conversationId)}};
    const TlvMap reply = co_await client.request(type, fields);
    co_return readEmbeddedList(reply, 3, GroupMember::fromTlv);
}

QCoro::Task<CreateGroupResult> GroupRequests::createGroup(TalvoProtocolClient &client, QList<qint64> memberUins, QString title)
{
    QList<QByteArray> members;
    for (const qint64 uin : std::as_const(memberUins)) {
        members.append(TlvValue::id(uin));
    }
    const QList<TlvField> fields{{2, TlvValue::string(title)}, {3, TlvValue::encodeEmbeddedList(members)}};
    co_return CreateGroupResult::fromTlv(co_await client.request(RequestType::createGroup, fields));
}

QCoro::Task<CreateChannelResult> GroupRequests::createChannel(TalvoProtocolClient &client, QString title)
{
    const QList<TlvField> fields{{2, TlvValue::string(title)}};
    co_return CreateChannelResult::fromTlv(co_await client.request(RequestType::createChannel, fields));
}

QCoro::Task<> GroupRequests::groupInvite(TalvoProtocolClient &client, qint64 conversationId, qint64 uin)
{
    return _send(client, RequestType::groupInvite, memberFields(conversationId, uin));
}

QCoro::Task<> GroupRequests::groupKick(TalvoProtocolClient &client, qint64 conversationId, qint64 memberUin)
{
    return _send(client, RequestType::groupKick, memberFields(conversationId, memberUin));
}

QCoro::Task<> GroupRequests::groupLeave(TalvoProtocolClient &client, qint64 conversationId)
{
    return _send(client, RequestType::groupLeave, {{2, TlvValue:: id(conversationId)}});
}

QCoro::Task<> GroupRequests::groupUpdate(TalvoProtocolClient &client, QString avatarRef, qint64 conversationId)
{
    return _send(client, RequestType::groupUpdate, avatarFields(avatarRef, conversationId));
}

QCoro::Task<> GroupRequests::groupSetRole(TalvoProtocolClient &client, qint64 conversationId, int role, qint64 memberUin)
{
    return _send(client, RequestType::groupSetRole, roleFields(conversationId, role, memberUin));
}

QCoro::Task<> GroupRequests::groupSetMemberPolicy(TalvoProtocolClient &client, std::optional<bool> banned,
                                                  std::optional<bool> canSend, qint64 conversationId, qint64 memberUin)
{
    QList<TlvField> fields = memberFields(conversationId, memberUin);
    if (canSend) {
        fields.append({4, TlvValue::flag(*canSend)});
    }
    if (banned) {
        fields.append({5, TlvValue::flag(*banned)});
    }
    return _send(client, RequestType::groupSetMemberPolicy, std::move(fields));
}

QCoro::Task<QList<GroupMember>> GroupRequests::listGroupMembers(TalvoProtocolClient &client, qint64 conversationId)
{
    return _listMembers(client, RequestType::listGroupMembers, conversationId);
}

QCoro::Task<> GroupRequests::channelInvite(TalvoProtocolClient &client, qint64 conversationId, qint64 uin)
{
    return _send(client, RequestType::channelInvite, memberFields(conversationId, uin));
}

QCoro::Task<> GroupRequests::channelRemoveMember(TalvoProtocolClient &client, qint64 conversationId, qint64 memberUin)
{
    return _send(client, RequestType::channelRemoveMember, memberFields(conversationId, memberUin));
}

QCoro::Task<> GroupRequests::channelUnsubscribe(TalvoProtocolClient &client, qint64 conversationId)
{
    return _send(client, RequestType::channelUnsubscribe, {{2, TlvValue:: id(conversationId)}});
}

QCoro::Task<> GroupRequests::channelUpdate(TalvoProtocolClient &client, QString avatarRef, qint64 conversationId)
{
    return _send(client, RequestType::channelUpdate, avatarFields(avatarRef, conversationId));
}

QCoro::Task<> GroupRequests::channelSetRole(TalvoProtocolClient &client, qint64 conversationId, int role, qint64 memberUin)
{
    return _send(client, RequestType::channelSetRole, roleFields(conversationId, role, memberUin));
}

QCoro::Task<> GroupRequests::channelSetMemberPolicy(TalvoProtocolClient &client, bool banned, qint64 conversationId,
                                                    qint64 memberUin)
{
    QList<TlvField> fields = memberFields(conversationId, memberUin);
    fields.append({4, TlvValue::flag(banned)});
    return _send(client, RequestType::channelSetMemberPolicy, std::move(fields));
}

QCoro::Task<QList<GroupMember>> GroupRequests::listChannelMembers(TalvoProtocolClient &client, qint64 conversationId)
{
    return _listMembers(client, RequestType::listChannelMembers, conversationId);
}
