#pragma once

#include "protocol/GroupMessages.h"
#include "protocol/TlvField.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class TalvoProtocolClient;

// Creating and managing groups and channels. The two kinds have parallel requests of their own
// frame types; they differ only in the member policy (a channel knows banning alone).
class GroupRequests
{
public:
    static QCoro::Task<CreateGroupResult> createGroup(TalvoProtocolClient &client, QList<qint64> memberUins, QString title);
    static QCoro::Task<CreateChannelResult> createChannel(TalvoProtocolClient &client, QString title);

    static QCoro::Task<> groupInvite(TalvoProtocolClient &client, qint64 conversationId, qint64 uin);
    static QCoro::Task<> groupKick(TalvoProtocolClient &client, qint64 conversationId, qint64 memberUin);
    static QCoro::Task<> groupLeave(TalvoProtocolClient &client, qint64 conversationId);
    // The empty text removes the avatar.
    static QCoro::Task<> groupUpdate(TalvoProtocolClient &client, QString avatarRef, qint64 conversationId);
    static QCoro::Task<> groupSetRole(TalvoProtocolClient &client, qint64 conversationId, int role, qint64 memberUin);
    // Sends only the values given.
    static QCoro::Task<> groupSetMemberPolicy(TalvoProtocolClient &client, std::optional<bool> banned,
                                              std::optional<bool> canSend, qint64 conversationId, qint64 memberUin);
    static QCoro::Task<QList<GroupMember>> listGroupMembers(TalvoProtocolClient &client, qint64 conversationId);

    static QCoro::Task<> channelInvite(TalvoProtocolClient &client, qint64 conversationId, qint64 uin);
    static QCoro::Task<> channelRemoveMember(TalvoProtocolClient &client, qint64 conversationId, qint64 memberUin);
    static QCoro::Task<> channelUnsubscribe(TalvoProtocolClient &client, qint64 conversationId);
    static QCoro::Task<> channelUpdate(TalvoProtocolClient &client, QString avatarRef, qint64 conversationId);
    static QCoro::Task<> channelSetRole(TalvoProtocolClient &client, qint64 conversationId, int role, qint64 memberUin);
    static QCoro::Task<> channelSetMemberPolicy(TalvoProtocolClient &client, bool banned, qint64 conversationId,
                                                qint64 memberUin);
    static QCoro::Task<QList<GroupMember>> listChannelMembers(TalvoProtocolClient &client, qint64 conversationId);

private:
    static QCoro::Task<> _send(TalvoProtocolClient &client, quint8 type, QList<TlvField> fields);
    static QCoro::Task<QList<GroupMember>> _listMembers(TalvoProtocolClient &client, quint8 type, qint64 conversationId);
};
