#pragma once

#include "protocol/TlvMap.h"

#include <QList>

// Messages of a conversation were deleted.
struct DeleteMessagesEvent
{
    qint64 conversationId = 0;
    QList<qint64> messageIds;

    static DeleteMessagesEvent fromTlv(const TlvMap &fields);

    friend bool operator==(const DeleteMessagesEvent &, const DeleteMessagesEvent &) = default;
};
