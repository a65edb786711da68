#pragma once

#include "chat/ChatContext.h"
#include "chat/RequestQueue.h"
#include "protocol/TaskMessages.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// The options of TaskDirectory::updateTaskStatus.
struct UpdateTaskStatusOptions
{
    // The new assignee; the current one stays when none.
    std::optional<qint64> assigneeUin;
};

// Tasks as conversations of their own: creating one and changing its status on the server (one
// request of the queue each), and storing a task as the server now has it (also from a push).
class TaskDirectory : public std::enable_shared_from_this<TaskDirectory>
{
public:
    TaskDirectory(std::shared_ptr<ChatContext> context, std::shared_ptr<RequestQueue> queue);

    // The stored task conversation (none only when it was deleted meanwhile).
    QCoro::Task<std::optional<LocalConversation>> createTask(CreateTaskOptions task);
    QCoro::Task<std::optional<LocalConversation>> updateTaskStatus(qint64 taskConversationId, int status,
                                                                   UpdateTaskStatusOptions options = {});
    // Stores the task, without announcing it.
    QCoro::Task<> upsertTaskInfo(TaskConversationInfo task);

private:
    QCoro::Task<std::optional<LocalConversation>> _storeAnswer(RequestQueue::Action<TaskConversationInfo> request);

    std::shared_ptr<ChatContext> _context;
    std::shared_ptr<RequestQueue> _queue;
};
