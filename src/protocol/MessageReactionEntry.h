#pragma once

#include "protocol/TlvMap.h"

#include <QString>
#include <QtGlobal>

// One reaction on a message: who reacted and with which emoji.
struct MessageReactionEntry
{
    qint64 reactorUin = 0;
    QString emoji;

    // Both tags are required (code 8 when missing).
    static MessageReactionEntry fromTlv(const TlvMap &fields);
    // The reactions of a message (an embedded list within the payload of `fields`).
    static QList<MessageReactionEntry> listFromTlv(const TlvMap &fields, quint16 tag);

    friend bool operator==(const MessageReactionEntry &, const MessageReactionEntry &) = default;
};
