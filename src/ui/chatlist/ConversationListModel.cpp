/*
 * Serves the fields of the chat rows to QML views by role. Rows come in through apply() of the
 * base class, whose diff signals tell the views when to call data() again. A new role needs an
 * enum value, a case in data() and a name in roleNames().
 */
#include "ui/chatlist/ConversationListModel.h"

QVariant ConversationListModel::data(const QModelIndex &index, int role) const
{
    // A valid index has no negative row, so the upper bound is the one left to check.
    if (!index.isValid() || index.row() >= _rows.size()) {
        return {};
    }
    const ChatListRow &row = _rows[index.row()];
    switch (role) {
    case ConversationIdRole:
        return row.conversationId;
    case TypeIconRole:
        return row.typeIcon;
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case TimeLabelRole:
        return row.timeLabel;
    case UnreadCountRole:
        return row.unreadCount;
    case PinnedRole:
        return row.pinned;
    case OnlineRole:
        return row.online;
    case PrivateNoteRole:
        return row.privateNote;
    case AvatarKindRole:
        // Passed as a plain int, so QML receives a number rather than an enum type.
        return int(row.avatarKind);
    case AvatarPathRole:
        return row.avatarPath;
    case SavedMessagesRole:
        return row.savedMessages;
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const
{
    return {{ConversationIdRole, "conversationId"}, {TypeIconRole, "typeIcon"},     {TitleRole, "title"},
            {SubtitleRole, "subtitle"},             {TimeLabelRole, "timeLabel"},   {UnreadCountRole, "unreadCount"},
            {PinnedRole, "pinned"},                 {OnlineRole, "online"},         {PrivateNoteRole, "privateNote"},
            {AvatarKindRole, "avatarKind"},         {AvatarPathRole, "avatarPath"}, {SavedMessagesRole, "savedMessages"}};
}
