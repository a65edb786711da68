#pragma once

#include "protocol/TlvMap.h"

#include <QString>

#include <optional>

// Where and with what token the media of a group voice room are reached.
struct GroupCallMediaAccess
{
    QString roomId;
    QString url;
    QString token;

    // Present only when the reply carries all four media tags (7 to 10); a partial set is no error.
    static std::optional<GroupCallMediaAccess> fromReply(const TlvMap &fields, const QString &roomId);

    friend bool operator==(const GroupCallMediaAccess &, const GroupCallMediaAccess &) = default;
};
