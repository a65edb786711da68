#pragma once

#include "protocol/GroupCallMediaAccess.h"
#include "protocol/TlvMap.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A group voice room after the user joined, left or ended it.
struct GroupCallParticipantResult
{
    QString roomId;
    qint64 conversationId = 0;
    int participantCount = 0;
    QDateTime at;
    std::optional<GroupCallMediaAccess> mediaAccess; // only a join carries one

    static GroupCallParticipantResult fromTlv(const TlvMap &fields, bool withMediaAccess);

    friend bool operator==(const GroupCallParticipantResult &, const GroupCallParticipantResult &) = default;
};
