/*
 * Hands the fields of each TaskRow to QML under named roles. roleNames gives the names and data
 * answers for the same roles, so a new field needs an entry in both.
 */
#include "ui/tasks/TaskListModel.h"

QVariant TaskListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index or a row past the end, such as row 3 of three rows, yields an empty value.
    if (!index.isValid() || index.row() >= rows().size()) {
        return {};
    }
    const TaskRow &row = rows().at(index.row());
    switch (role) {
    case ConversationIdRole:
        return row.conversationId;
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case AvatarNameRole:
        return row.avatarName;
    case AvatarPathRole:
        return row.avatarPath;
    case ClaimableRole:
        return row.claimable;
    case HasStatusMenuRole:
        return row.hasStatusMenu;
    case MayOpenRole:
        return row.mayOpen;
    default:
        return {};
    }
}

QHash<int, QByteArray> TaskListModel::roleNames() const
{
    return {{ConversationIdRole, "conversationId"}, {TitleRole, "title"},         {SubtitleRole, "subtitle"},
            {AvatarNameRole, "avatarName"},         {AvatarPathRole, "avatarPath"}, {ClaimableRole, "claimable"},
            {HasStatusMenuRole, "hasStatusMenu"},   {MayOpenRole, "mayOpen"}};
}
