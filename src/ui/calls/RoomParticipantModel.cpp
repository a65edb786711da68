/*
 * Builds the participant tiles of a voice room and serves them to a list view. A caller passes the
 * room, the audio snapshot and the known names through build, which sorts the participants and
 * joins each with its audio entry, and then hands the finished rows to apply. Apply compares them
 * with the rows on show and picks the smallest notice that fits: a reset when the keys or their
 * order differ, otherwise a change notice for each row that differs. The model never reads the
 * room itself, so it stays as it is until apply is called again.
 */
#include "ui/calls/RoomParticipantModel.h"

#include "ui/calls/GroupCallRoomText.h"

#include <algorithm>

QList<GroupVoiceRoomParticipant> RoomParticipantModel::ordered(const ActiveGroupVoiceRoom &room, const QString &ownUin)
{
    QList<GroupVoiceRoomParticipant> participants = room.sortedParticipants();
    std::stable_sort(participants.begin(), participants.end(),
                     [&ownUin](const GroupVoiceRoomParticipant &a, const GroupVoiceRoomParticipant &b) {
                         // Exactly one side being the own UIN decides at once; otherwise the join
                         // time does, and the UIN text breaks ties so that equal times cannot make
                         // tiles change places between updates. Being text, "10" sorts before "9".
                         const bool aOwn = a.uin == ownUin;
                         const bool bOwn = b.uin == ownUin;
                         if (aOwn != bOwn) {
                             return aOwn;
                         }
                         if (a.joinedAt != b.joinedAt) {
                             return a.joinedAt < b.joinedAt;
                         }
                         return a.uin < b.uin;
                     });
    return participants;
}

QList<RoomParticipantRow> RoomParticipantModel::build(const ActiveGroupVoiceRoom &room,
                                                      const std::optional<GroupCallMediaSnapshot> &media,
                                                      const QString &ownUin, const QMap<QString, QString> &names,
                                                      const std::function<QString(const QString &)> &avatarPathOf)
{
    QList<RoomParticipantRow> rows;
    for (const GroupVoiceRoomParticipant &participant : ordered(room, ownUin)) {
        // Stays empty when there is no snapshot or the snapshot does not list this UIN; the tile
        // then says the audio is connecting and does not count as speaking.
        std::optional<GroupCallMediaParticipantSnapshot> entry;
        if (media) {
            for (const GroupCallMediaParticipantSnapshot &candidate : media->participants) {
                if (candidate.uin == participant.uin) {
                    entry = candidate;
                    break;
                }
            }
        }
        RoomParticipantRow row;
        row.key = QStringLiteral("group-voice-") + participant.uin;
        row.uin = participant.uin;
        row.name = GroupCallRoomText::displayName(participant.uin, ownUin, names);
        row.detail = GroupCallRoomText::joined(participant.joinedAt) + QStringLiteral(" • ")
                     + GroupCallRoomText::participantStatus(entry);
        row.speaking = entry && entry->speaking;
        // The path lookup is optional, and calling an empty std::function would throw.
        row.avatarPath = avatarPathOf ? avatarPathOf(participant.uin) : QString();
        rows.append(row);
    }
    return rows;
}

int RoomParticipantModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant RoomParticipantModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size()) {
        return {};
    }
    const RoomParticipantRow &row = _rows.at(index.row());
    switch (role) {
    case KeyRole: return row.key;
    case UinRole: return row.uin;
    case NameRole: return row.name;
    case DetailRole: return row.detail;
    case SpeakingRole: return row.speaking;
    case AvatarPathRole: return row.avatarPath;
    default: return {};
    }
}

QHash<int, QByteArray> RoomParticipantModel::roleNames() const
{
    return {{KeyRole, "key"},         {UinRole, "uin"},           {NameRole, "name"},
            {DetailRole, "detail"},   {SpeakingRole, "speaking"}, {AvatarPathRole, "avatarPath"}};
}

void RoomParticipantModel::apply(QList<RoomParticipantRow> rows)
{
    const auto keysOf = [](const QList<RoomParticipantRow> &list) {
        QStringList keys;
        for (const RoomParticipantRow &row : list) {
            keys.append(row.key);
        }
        return keys;
    };
    // The key lists are compared in order, so a participant who only moved also causes a reset,
    // not just a join or a leave.
    if (keysOf(rows) != keysOf(_rows)) {
        // Joins and leaves are rare; the tiles of one room are few.
        beginResetModel();
        _rows = std::move(rows);
        endResetModel();
        return;
    }
    // Equal key lists mean equal lengths and the same participant at each index, so both lists can
    // be read with i.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i) != _rows.at(i)) {
            _rows[i] = rows.at(i);
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
        }
    }
}
