#pragma once

#include "protocol/TaskMessages.h"

#include <map>

namespace devserver {

// The task record of every task conversation.
class TaskStore
{
public:
    void put(const TaskConversationInfo &task) { _tasks[task.conversationId] = task; }
    const TaskConversationInfo *find(qint64 taskConversationId) const;

private:
    std::map<qint64, TaskConversationInfo> _tasks;
};

} // namespace devserver
