#pragma once

#include "calls/group/GroupCallMediaSnapshot.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>

// The texts of the group voice room screen, in the active language.
namespace GroupCallRoomText {

QString roomActive();
QString roomEnded();
// The count as the server reports it, without plural forms.
QString participantCount(int count);
QString membership(bool joined);
// The line under the room card's title about the room's audio; a missing snapshot counts as idle.
QString mediaStatus(bool joined, const std::optional<GroupCallMediaSnapshot> &media);
// Empty without a snapshot or an error.
QString mediaError(const std::optional<GroupCallMediaSnapshot> &media);
// "Speaking now: " and the first speaker's name, or that nobody speaks.
QString speaker(const std::optional<QString> &speakerName);
QString participantsHeading();
QString noParticipants();
// "Me" for the own UIN, else the member's name, else "UIN " and the UIN.
QString displayName(const QString &uin, const QString &ownUin, const QMap<QString, QString> &names);
// How one participant's audio stands; none when the media does not list it.
QString participantStatus(const std::optional<GroupCallMediaParticipantSnapshot> &entry);
// "Joined " and the join time (24-hour hours and minutes, local time).
QString joined(const QDateTime &at);
QString muteLabel(bool muted);
QString outputLabel(bool speakerOn);
QString joinLabel();
QString leaveLabel();
QString endForAllLabel();

} // namespace GroupCallRoomText
