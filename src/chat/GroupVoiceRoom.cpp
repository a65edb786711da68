/*
 * Orders a room's participants by arrival and builds the text key by which a repeated history
 * event is recognised.
 */
#include "chat/GroupVoiceRoom.h"

#include <algorithm>

QList<GroupVoiceRoomParticipant> ActiveGroupVoiceRoom::sortedParticipants() const
{
    QList<GroupVoiceRoomParticipant> sorted = participants.values();
    // UINs compare as text, so at equal join times "10" comes before "9".
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
        return a.joinedAt != b.joinedAt ? a.joinedAt < b.joinedAt : a.uin < b.uin;
    });
    return sorted;
}

QString GroupVoiceHistoryEvent::key() const
{
    // The conversation id must stay first: GroupVoiceRooms::_clearHistory drops keys by that
    // prefix.
    return QStringList{QString::number(conversationId),
                       roomId,
                       QString::number(kind),
                       actorUin,
                       participantUin.value_or(QString()),
                       QString::number(at.toMSecsSinceEpoch())}
        .join(QLatin1Char('|'));
}
