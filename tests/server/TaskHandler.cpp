/*
 * Connects the task requests to TaskRules: each route reads the numbered fields of its request and
 * passes them with the caller to the rule, whose result it returns.
 */
#include "server/TaskHandler.h"

#include "protocol/RequestType.h"

namespace devserver {

TaskHandler::TaskHandler(ServerStore &store)
    : FamilyHandler(store), _rules(store)
{
    // The routes capture this handler and use its rules, so it must stay at the same address while
    // they can be called.
    route(RequestType::listTasks, [this](const Caller &c, const RequestReader &r) { return _rules.listTasks(c, r.optionalId(2)); });
    route(RequestType::createTask, [this](const Caller &c, const RequestReader &r) {
        CreateTaskOptions task;
        task.parentConversationId = r.id(2);
        task.assigneeUin = r.optionalId(3);
        task.title = r.text(4);
        task.description = r.optionalText(5);
        // Without field 6 the task keeps its due time unset.
        if (const auto dueMs = r.optionalTimeMs(6)) {
            task.dueAt = QDateTime::fromMSecsSinceEpoch(*dueMs);
        }
        task.sourceMessageId = r.optionalId(7);
        return _rules.createTask(c, task);
    });
    route(RequestType::updateTaskStatus, [this](const Caller &c, const RequestReader &r) {
        return _rules.updateTaskStatus(c, r.id(2), r.byte(3), r.optionalId(4));
    });
}

} // namespace devserver
