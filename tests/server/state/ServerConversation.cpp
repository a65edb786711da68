#include "server/state/ServerConversation.h"

namespace devserver {

const ServerMember *ServerConversation::member(qint64 uin) const
{
    for (const auto &m : members) {
        if (m.uin == uin) {
            return &m;
        }
    }
    return nullptr;
}

ServerMember *ServerConversation::member(qint64 uin)
{
    for (auto &m : members) {
        if (m.uin == uin) {
            return &m;
        }
    }
    return nullptr;
}

QList<qint64> ServerConversation::memberUins() const
{
    QList<qint64> uins;
    for (const auto &m : members) {
        uins.append(m.uin);
    }
    return uins;
}

std::optional<qint64> ServerConversation::peerOf(qint64 uin) const
{
    if (type != privateKind || !member(uin)) {
        return std::nullopt;
    }
    for (const auto &m : members) {
        if (m.uin != uin) {
            return m.uin;
        }
    }
    return uin;
}

} // namespace devserver
