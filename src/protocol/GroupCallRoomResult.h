#pragma once

#include "protocol/GroupCallMediaAccess.h"
#include "protocol/TlvMap.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A group voice room the user has created.
struct GroupCallRoomResult
{
    QString roomId;
    qint64 conversationId = 0;
    QString title;
    QDateTime startedAt;
    int participantCount = 0;
    std::optional<GroupCallMediaAccess> mediaAccess;

    static GroupCallRoomResult fromTlv(const TlvMap &fields);

    friend bool operator==(const GroupCallRoomResult &, const GroupCallRoomResult &) = default;
};
