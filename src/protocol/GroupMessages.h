#pragma once

#include "protocol/TlvMap.h"

#include <QString>

// A new group as the server created it.
struct CreateGroupResult
{
    qint64 conversationId = 0;
    QString title;

    static CreateGroupResult fromTlv(const TlvMap &fields);

    friend bool operator==(const CreateGroupResult &, const CreateGroupResult &) = default;
};
