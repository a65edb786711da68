#pragma once

#include "protocol/TlvMap.h"

#include <QString>

// A new channel as the server created it.
struct CreateChannelResult
{
    qint64 conversationId = 0;
    QString title;

    static CreateChannelResult fromTlv(const TlvMap &fields);

    friend bool operator==(const CreateChannelResult &, const CreateChannelResult &) = default;
};
