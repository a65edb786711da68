#pragma once

#include <QMetaType>
#include <QString>

// One person a new task can go to. Immutable.
struct TaskAssigneeChoice
{
    qint64 uin = 0;
    QString label;

    bool operator==(const TaskAssigneeChoice &) const = default;
};

Q_DECLARE_METATYPE(TaskAssigneeChoice)
