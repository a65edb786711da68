#pragma once

#include "protocol/TlvMap.h"

#include <QDateTime>
#include <QString>

// A reaction was added to a message or taken back.
struct ReactionEvent
{
    qint64 conversationId = 0;
    qint64 messageId = 0;
    qint64 reactorUin = 0;
    QString emoji;
    bool removed = false;
    QDateTime at;

    static ReactionEvent fromTlv(const TlvMap &fields);

    friend bool operator==(const ReactionEvent &, const ReactionEvent &) = default;
};
