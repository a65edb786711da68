#pragma once

#include "protocol/TlvMap.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The parts of the user's own profile to change; the others stay as they are.
struct ProfileChanges
{
    std::optional<QString> displayName;
    std::optional<QString> username;
    std::optional<QString> avatarRef;
};

// A user as a lookup or the contact list gives it.
struct ContactInfo
{
    qint64 uin = 0;
    QString displayName;
    std::optional<QString> username;
    std::optional<QString> avatarRef;
    bool isBot = false;
    bool isOnline = false;
    std::optional<QDateTime> lastSeenAt;

    // The reply to a user lookup: never online, no last-seen time.
    static ContactInfo fromUserReply(const TlvMap &fields);
    // One item of the contact list; a last-seen time of 0 or below counts as none.
    static ContactInfo fromContactItem(const TlvMap &fields);

    friend bool operator==(const ContactInfo &, const ContactInfo &) = default;
};

// One conversation of the user's roster on the server.
struct ConversationRosterEntry
{
    qint64 conversationId = 0;
    int type = 0; // 0 private, 1 group, 2 channel, 3 task
    std::optional<QString> title;
    std::optional<qint64> peerUin;
    std::optional<QString> avatarRef;
    bool isBot = false;
    std::optional<int> role; // the user's role: 0 member, 1 admin, 2 owner
    bool canSendMessages = true;

    static ConversationRosterEntry fromTlv(const TlvMap &fields);

    friend bool operator==(const ConversationRosterEntry &, const ConversationRosterEntry &) = default;
};

// Who may call the user: the server's policy for one UIN.
struct CallPrivacyPolicyEntry
{
    qint64 uin = 0;
    int policy = 0; // 0 allow, 1 blocked, 2 invisible

    static CallPrivacyPolicyEntry fromTlv(const TlvMap &fields);

    friend bool operator==(const CallPrivacyPolicyEntry &, const CallPrivacyPolicyEntry &) = default;
};

// The private conversation with a user, as the server opened or found it.
struct StartPmResult
{
    qint64 conversationId = 0;
    qint64 peerUin = 0;
    bool isBot = false;

    static StartPmResult fromTlv(const TlvMap &fields);

    friend bool operator==(const StartPmResult &, const StartPmResult &) = default;
};
