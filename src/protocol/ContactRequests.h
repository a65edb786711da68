#pragma once

#include "protocol/ContactMessages.h"

#include <QCoroTask>
#include <QList>

class TalvoProtocolClient;

// Looking users up, the contact list, call privacy, the conversation roster, private
// conversations and the user's own profile.
class ContactRequests
{
public:
    static constexpr int addContact = 1;
    static constexpr int removeContact = 2;

    static QCoro::Task<ContactInfo> lookupUser(TalvoProtocolClient &client, qint64 uin);
    static QCoro::Task<ContactInfo> lookupUserByUsername(TalvoProtocolClient &client, QString username);
    // action 1 adds, 2 removes; yields whether the server reports the change made.
    static QCoro::Task<bool> updateContact(TalvoProtocolClient &client, int action, qint64 uin);
    static QCoro::Task<QList<ContactInfo>> listContacts(TalvoProtocolClient &client);
    // policy 0 allow, 1 blocked, 2 invisible
    static QCoro::Task<> setCallPrivacyPolicy(TalvoProtocolClient &client, int policy, qint64 uin);
    static QCoro::Task<QList<CallPrivacyPolicyEntry>> listCallPrivacyPolicies(TalvoProtocolClient &client);
    static QCoro::Task<QList<ConversationRosterEntry>> listConversations(TalvoProtocolClient &client);
    static QCoro::Task<StartPmResult> startPm(TalvoProtocolClient &client, qint64 peerUin);
    static QCoro::Task<> deleteConversation(TalvoProtocolClient &client, qint64 conversationId);
    // Sends only the values given.
    static QCoro::Task<> updateProfile(TalvoProtocolClient &client, ProfileChanges changes);
};
