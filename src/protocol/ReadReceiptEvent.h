#pragma once

#include "protocol/TlvMap.h"

// A conversation was read up to a position; a reader equal to the own UIN means another device of the user.
struct ReadReceiptEvent
{
    qint64 conversationId = 0;
    qint64 seq = 0;
    qint64 readerUin = 0;

    static ReadReceiptEvent fromTlv(const TlvMap &fields);

    friend bool operator==(const ReadReceiptEvent &, const ReadReceiptEvent &) = default;
};
