/*
 * Answers a view's per-role queries from the row list and tells QML the name under which a
 * delegate reads each role. The two switch-like tables have to cover the same roles: one missing
 * in data() reads as undefined in a delegate.
 */
#include "ui/contacts/ContactListModel.h"

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index, or a row past the end, gives an empty QVariant instead of reading outside
    // _rows.
    if (!index.isValid() || index.row() >= _rows.size()) {
        return {};
    }
    const ContactRow &row = _rows[index.row()];
    switch (role) {
    case UinRole:
        return row.uin;
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case OnlineRole:
        return row.online;
    case PrivateNoteRole:
        return row.privateNote;
    case AvatarKindRole:
        // Passed as a plain int.
        return int(row.avatarKind);
    case AvatarPathRole:
        return row.avatarPath;
    default:
        return {};
    }
}

QHash<int, QByteArray> ContactListModel::roleNames() const
{
    return {{UinRole, "uin"},           {TitleRole, "title"},           {SubtitleRole, "subtitle"},    {OnlineRole, "online"},
            {PrivateNoteRole, "privateNote"}, {AvatarKindRole, "avatarKind"}, {AvatarPathRole, "avatarPath"}};
}
