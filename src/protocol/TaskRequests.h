#pragma once

#include "protocol/TaskMessages.h"

#include <QCoroTask>
#include <QList>

#include <optional>

class TalvoProtocolClient;

// Listing, creating and updating tasks; each reply carries the task as the server now has it.
class TaskRequests
{
public:
    // Without a parent, the tasks of every conversation.
    static QCoro::Task<QList<TaskConversationInfo>> listTasks(TalvoProtocolClient &client,
                                                              std::optional<qint64> parentConversationId = std::nullopt);
    static QCoro::Task<TaskConversationInfo> createTask(TalvoProtocolClient &client, CreateTaskOptions options);
    // status: 2 in progress, 3 done, 4 cancelled, anything else open
    static QCoro::Task<TaskConversationInfo> updateTaskStatus(TalvoProtocolClient &client, qint64 taskConversationId,
                                                              int status, std::optional<qint64> assigneeUin = std::nullopt);
};
