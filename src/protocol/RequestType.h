#pragma once

#include <QtGlobal>

// Frame types of the typed requests. A request's reply is its type plus one, except where a reply
// type is named here.
namespace RequestType {

// Messaging
constexpr quint8 sendMessage = 32;
constexpr quint8 messageAck = 36;   // one way
constexpr quint8 readReceipt = 37;  // one way
constexpr quint8 typingStart = 64;  // one way
constexpr quint8 typingStop = 65;   // one way
constexpr quint8 fetchHistory = 80;
constexpr quint8 editMessage = 96;
constexpr quint8 updateReaction = 99;
constexpr quint8 deleteMessages = 128;
// 129 is the delete push, so the reply to a deletion comes as 132.
constexpr quint8 deleteMessagesReply = 132;

// Contacts, conversations and profile
constexpr quint8 lookupUser = 68;
constexpr quint8 updateContact = 70;
constexpr quint8 listContacts = 72;
constexpr quint8 startPm = 74;
constexpr quint8 setCallPrivacyPolicy = 102;
constexpr quint8 listCallPrivacyPolicies = 104;
constexpr quint8 updateProfile = 176;
constexpr quint8 listConversations = 185;
constexpr quint8 deleteConversation = 187;

// Groups
constexpr quint8 createGroup = 76;
constexpr quint8 groupInvite = 78;
constexpr quint8 groupLeave = 84;
constexpr quint8 groupKick = 86;
constexpr quint8 groupUpdate = 88;
constexpr quint8 listGroupMembers = 90;
constexpr quint8 groupSetRole = 92;
constexpr quint8 groupSetMemberPolicy = 94;

// Channels
constexpr quint8 createChannel = 160;
constexpr quint8 channelUnsubscribe = 164;
constexpr quint8 listChannelMembers = 166;
constexpr quint8 channelSetRole = 168;
constexpr quint8 channelRemoveMember = 170;
constexpr quint8 channelSetMemberPolicy = 172;
constexpr quint8 channelInvite = 174;
constexpr quint8 channelUpdate = 189;

// Tasks
constexpr quint8 createTask = 178;
constexpr quint8 listTasks = 180;
constexpr quint8 updateTaskStatus = 182;

// Calls and group voice rooms
constexpr quint8 startCall = 149;
constexpr quint8 callAction = 151;
constexpr quint8 sendCallSignal = 154;
constexpr quint8 createGroupCallRoom = 192;
constexpr quint8 joinGroupCallRoom = 194;
constexpr quint8 leaveGroupCallRoom = 196;
constexpr quint8 endGroupCallRoom = 198;
constexpr quint8 syncGroupCallRoom = 202;

constexpr quint8 replyTo(quint8 request)
{
    return request == deleteMessages ? deleteMessagesReply : quint8(request + 1);
}

} // namespace RequestType
