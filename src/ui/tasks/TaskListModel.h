#pragma once

#include "ui/chatlist/KeyedRowsModel.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

// One row of a task tab.
struct TaskRow
{
    qint64 conversationId = 0;
    QString title;
    QString subtitle;
    // The avatar's name: the task's title, or "Task".
    QString avatarName;
    QString avatarPath;
    // "Take in work" instead of the status menu.
    bool claimable = false;
    bool hasStatusMenu = false;
    bool mayOpen = false;

    qint64 key() const { return conversationId; }
    bool operator==(const TaskRow &) const = default;
};

// The tasks of one tab in the chat service's order, keyed by conversation id.
class TaskListModel : public KeyedRowsModel<TaskRow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the tasks screen")

public:
    enum Role { ConversationIdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, AvatarNameRole, AvatarPathRole, ClaimableRole,
                HasStatusMenuRole, MayOpenRole };

    using KeyedRowsModel::KeyedRowsModel;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};
