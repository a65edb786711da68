#include "server/ReplyEncoder.h"

#include "protocol/TlvCodec.h"
#include "protocol/TlvValue.h"
#include "server/PushEncoder.h"

namespace devserver {

QByteArray ReplyEncoder::id(qint64 value)
{
    return TlvValue::uint64(quint64(value));
}

QByteArray ReplyEncoder::text(const QString &value)
{
    return TlvValue::string(value);
}

QByteArray ReplyEncoder::byte(int value)
{
    return TlvValue::uint8(quint8(value));
}

QList<TlvField> ReplyEncoder::user(const UserProfile &p)
{
    QList<TlvField> fields{{2, id(p.uin)}, {3, text(p.displayName)}};
    if (p.username) {
        fields.append({4, text(*p.username)});
    }
    if (p.avatarRef) {
        fields.append({7, text(*p.avatarRef)});
    }
    fields.append({6, TlvValue::flag(p.isBot)});
    return fields;
}

QByteArray ReplyEncoder::contactItem(const UserProfile &p, const UserPresence &presence)
{
    QList<TlvField> fields{{1, id(p.uin)}, {2, text(p.displayName)}};
    if (p.username) {
        fields.append({3, text(*p.username)});
    }
    fields.append({4, TlvValue::flag(presence.isOnline)});
    if (const auto lastSeen = presence.shownLastSeen()) {
        fields.append({5, TlvValue::time(*lastSeen)});
    }
    fields.append({6, TlvValue::flag(p.isBot)});
    if (p.avatarRef) {
        fields.append({7, text(*p.avatarRef)});
    }
    return tlvEncode(fields);
}

QByteArray ReplyEncoder::callPrivacyItem(qint64 uin, int policy)
{
    return tlvEncode({{1, id(uin)}, {2, byte(policy)}});
}

QByteArray ReplyEncoder::rosterItem(const ServerConversation &c, const UserProfile *peer, std::optional<int> role, bool canSend)
{
    QList<TlvField> fields{{1, id(c.id)}, {2, byte(c.type)}};
    if (peer) {
        fields.append({3, text(peer->displayName)});
        fields.append({4, id(peer->uin)});
        if (peer->avatarRef) {
            fields.append({9, text(*peer->avatarRef)});
        }
        fields.append({5, TlvValue::flag(peer->isBot)});
    } else {
        fields.append({3, text(c.title)});
        if (c.avatarRef) {
            fields.append({9, text(*c.avatarRef)});
        }
    }
    if (role) {
        fields.append({6, byte(*role)});
    }
    fields.append({7, TlvValue::flag(canSend)});
    return tlvEncode(fields);
}

QByteArray ReplyEncoder::memberItem(const ServerMember &m, const UserProfile &p, bool canSend)
{
    QList<TlvField> fields{{1, id(m.uin)}, {2, text(p.displayName)}, {3, byte(m.role)}};
    if (p.avatarRef) {
        fields.append({7, text(*p.avatarRef)});
    }
    fields.append({4, TlvValue::flag(canSend)});
    fields.append({5, TlvValue::flag(m.banned)});
    fields.append({6, TlvValue::flag(m.active)});
    return tlvEncode(fields);
}

QByteArray ReplyEncoder::historyItem(const IncomingMessage &message)
{
    IncomingMessage item = message;
    item.conversationType.reset();
    item.conversationTitle.reset();
    return PushEncoder::newMessage(item);
}

} // namespace devserver
