#pragma once

#include "server/state/ServerMember.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace devserver {

// A conversation as the server keeps it.
struct ServerConversation
{
    static constexpr int privateKind = 0;
    static constexpr int group = 1;
    static constexpr int channel = 2;
    static constexpr int task = 3;

    qint64 id = 0;
    int type = privateKind;
    QString title;
    std::optional<QString> avatarRef;
    QList<ServerMember> members; // in the order they joined
    std::optional<qint64> parentId; // a task's parent conversation
    QSet<qint64> hiddenFor;         // accounts that deleted this private or task conversation

    bool isGroupOrChannel() const { return type == group || type == channel; }
    const ServerMember *member(qint64 uin) const;
    ServerMember *member(qint64 uin);
    QList<qint64> memberUins() const;
    // The other participant of a private conversation (the account itself in its saved messages).
    std::optional<qint64> peerOf(qint64 uin) const;
};

} // namespace devserver
