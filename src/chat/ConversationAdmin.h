#pragma once

#include "chat/AvatarPriming.h"
#include "chat/ChatContext.h"
#include "chat/ConversationCleanup.h"
#include "chat/RequestQueue.h"
#include "protocol/DeviceMessages.h"
#include "protocol/GroupMessages.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// Creating and managing groups and channels, their member lists, leaving, unsubscribing and
// deleting conversations, and the account's devices: requests through the queue, then the local
// changes that keep the store in step and their announcements.
//
// Leaving a group that the server refuses because the user owns it dissolves the group (every
// other member removed, then the leave) only when the member list confirms the user is the owner;
// a leave refused as not found or not permitted counts as already left; any other failure
// propagates and nothing is deleted locally.
class ConversationAdmin : public std::enable_shared_from_this<ConversationAdmin>
{
public:
    struct Parts
    {
        std::shared_ptr<RequestQueue> queue;
        std::shared_ptr<ConversationCleanup> cleanup;
        std::shared_ptr<AvatarPriming> avatars;
    };

    ConversationAdmin(std::shared_ptr<ChatContext> context, Parts parts);

    QCoro::Task<CreateGroupResult> createGroup(QList<qint64> memberUins, QString title);
    QCoro::Task<CreateChannelResult> createChannel(QString title);
    // With the names the user gave contacts; the user's own role and right to send are stored.
    QCoro::Task<QList<GroupMember>> listGroupMembers(qint64 conversationId);
    QCoro::Task<QList<GroupMember>> listChannelMembers(qint64 conversationId);
    QCoro::Task<> leaveGroup(qint64 conversationId);
    QCoro::Task<> unsubscribeFromChannel(qint64 conversationId);
    // Saved messages are never deleted.
    QCoro::Task<> deleteChat(qint64 conversationId);

    QCoro::Task<> inviteToGroup(qint64 conversationId, qint64 uin);
    QCoro::Task<> inviteToChannel(qint64 conversationId, qint64 uin);
    QCoro::Task<> kickFromGroup(qint64 conversationId, qint64 memberUin);
    QCoro::Task<> removeChannelMember(qint64 conversationId, qint64 memberUin);
    QCoro::Task<> setGroupMemberRole(qint64 conversationId, qint64 memberUin, int role);
    QCoro::Task<> setChannelMemberRole(qint64 conversationId, qint64 memberUin, int role);
    QCoro::Task<> setGroupMemberPolicy(qint64 conversationId, qint64 memberUin, std::optional<bool> banned,
                                       std::optional<bool> canSend);
    QCoro::Task<> setChannelMemberPolicy(qint64 conversationId, qint64 memberUin, bool banned);
    QCoro::Task<QList<OwnDeviceInfo>> listMyDevices();
    QCoro::Task<bool> revokeDevice(QString deviceId);

private:
    QCoro::Task<QList<GroupMember>> _listMembers(qint64 conversationId, bool channel);
    QCoro::Task<QList<GroupMember>> _applyLocalDisplayNamesToMembers(QList<GroupMember> members);
    QCoro::Task<> _dissolveGroup(qint64 conversationId, QList<GroupMember> members);
    QCoro::Task<> _deleteLocally(qint64 conversationId);

    std::shared_ptr<ChatContext> _context;
    Parts _parts;
};
