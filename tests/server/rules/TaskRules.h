#pragma once

#include "protocol/TaskMessages.h"
#include "server/Caller.h"
#include "server/RequestOutcome.h"

#include <optional>

struct TaskConversationInfo;

namespace devserver {

class ServerStore;
struct ServerConversation;

// Tasks: conversations of their own inside a parent conversation, seen by the parent's readers.
// Whoever may post in the parent creates tasks there; the owner, the assignee and the parent's
// admins and owner change a task's status, and only the owner and those admins reassign it.
class TaskRules
{
public:
    explicit TaskRules(ServerStore &store) : _store(store) {}

    RequestOutcome listTasks(const Caller &caller, std::optional<qint64> parentConversationId);
    RequestOutcome createTask(const Caller &caller, const CreateTaskOptions &task);
    RequestOutcome updateTaskStatus(const Caller &caller, qint64 taskConversationId, int status,
                                    std::optional<qint64> assigneeUin);

private:
    void _requireAssignable(const ServerConversation &parent, qint64 assigneeUin) const;
    RequestOutcome _withPush(const Caller &caller, const ServerConversation &taskConversation,
                             const TaskConversationInfo &task, std::optional<qint64> alsoTo) const;

    ServerStore &_store;
};

} // namespace devserver
