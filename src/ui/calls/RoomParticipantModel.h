#pragma once

#include "calls/group/GroupCallMediaSnapshot.h"
#include "chat/GroupVoiceRoom.h"

#include <QAbstractListModel>
#include <QMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

// One participant tile of a group voice room.
struct RoomParticipantRow
{
    QString key; // "group-voice-" + UIN
    QString uin;
    QString name;
    QString detail; // join time and audio state
    bool speaking = false;
    QString avatarPath;

    friend bool operator==(const RoomParticipantRow &, const RoomParticipantRow &) = default;
};

// The participants of a group voice room for a list view: the own UIN first, then by join time and
// UIN text. Rows are matched by key, so a speaker change touches only its rows.
class RoomParticipantModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the group voice room screen")

public:
    enum Role { KeyRole = Qt::UserRole + 1, UinRole, NameRole, DetailRole, SpeakingRole, AvatarPathRole };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    // The room's participants in screen order.
    static QList<GroupVoiceRoomParticipant> ordered(const ActiveGroupVoiceRoom &room, const QString &ownUin);
    static QList<RoomParticipantRow> build(const ActiveGroupVoiceRoom &room,
                                           const std::optional<GroupCallMediaSnapshot> &media, const QString &ownUin,
                                           const QMap<QString, QString> &names,
                                           const std::function<QString(const QString &)> &avatarPathOf);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<RoomParticipantRow> &rows() const { return _rows; }
    void apply(QList<RoomParticipantRow> rows);

private:
    QList<RoomParticipantRow> _rows;
};
