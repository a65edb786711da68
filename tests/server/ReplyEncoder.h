#pragma once

#include "protocol/IncomingMessage.h"
#include "protocol/TlvField.h"
#include "server/state/ServerConversation.h"
#include "server/state/ServerMember.h"
#include "server/state/UserPresence.h"
#include "server/state/UserProfile.h"

#include <QByteArray>
#include <QList>

namespace devserver {

// The records that the server's replies carry, as tagged fields or as embedded-list items.
class ReplyEncoder
{
public:
    // The user reply of a lookup.
    static QList<TlvField> user(const UserProfile &profile);
    static QByteArray contactItem(const UserProfile &profile, const UserPresence &presence);
    static QByteArray callPrivacyItem(qint64 uin, int policy);
    // One roster entry as the viewer sees it: a private conversation by its peer.
    static QByteArray rosterItem(const ServerConversation &conversation, const UserProfile *peer,
                                 std::optional<int> role, bool canSend);
    static QByteArray memberItem(const ServerMember &member, const UserProfile &profile, bool canSend);
    // A history item: a pushed message's fields, which carry no conversation kind or title.
    static QByteArray historyItem(const IncomingMessage &message);

    static QByteArray id(qint64 value);
    static QByteArray text(const QString &value);
    static QByteArray byte(int value);
};

} // namespace devserver
