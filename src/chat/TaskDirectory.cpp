/*
 * Sends task changes to the server and keeps the local store in line with the answers. createTask
 * and updateTaskStatus each wrap their request in an action and hand it to _storeAnswer, which
 * awaits the queue, writes the returned task, announces the conversations and reads the row back.
 * A request that throws therefore leaves the store untouched and announces nothing.
 */
#include "chat/TaskDirectory.h"

#include "protocol/TaskRequests.h"

namespace {

using ClientPtr = RequestQueue::ClientPtr;

// An absent uin stays absent instead of turning into "0"; a uin of 42 becomes "42".
std::optional<QString> uinText(const std::optional<qint64> &uin)
{
    return uin ? std::optional<QString>(QString::number(*uin)) : std::nullopt;
}

} // namespace

TaskDirectory::TaskDirectory(std::shared_ptr<ChatContext> context, std::shared_ptr<RequestQueue> queue)
    : _context(std::move(context)), _queue(std::move(queue))
{}

QCoro::Task<std::optional<LocalConversation>> TaskDirectory::createTask(CreateTaskOptions task)
{
    // This function is no coroutine, so its locals end at the return. The action therefore owns a
    // copy of the options, and _storeAnswer takes the action by value.
    const RequestQueue::Action<TaskConversationInfo> create = [task](ClientPtr client) {
        return TaskRequests::createTask(*client, task);
    };
    return _storeAnswer(create);
}

QCoro::Task<std::optional<LocalConversation>> TaskDirectory::updateTaskStatus(qint64 taskConversationId, int status,
                                                                              UpdateTaskStatusOptions options)
{
    const RequestQueue::Action<TaskConversationInfo> update = [taskConversationId, status,
                                                               options](ClientPtr client) {
        return TaskRequests::updateTaskStatus(*client, taskConversationId, status, options.assigneeUin);
    };
    return _storeAnswer(update);
}

QCoro::Task<std::optional<LocalConversation>>
TaskDirectory::_storeAnswer(RequestQueue::Action<TaskConversationInfo> request)
{
    // Keeps this object, and with it the context reference below, alive across the suspensions
    // even if the caller drops its pointer.
    const auto self = shared_from_this();
    ChatContext &context = *_context;
    const TaskConversationInfo task = co_await _queue->run(request);
    // Repeated after each await, since the context's state can change while this coroutine is
    // suspended.
    context.ensureActive();
    co_await upsertTaskInfo(task);
    context.ensureActive();
    context.announceConversations();
    std::optional<LocalConversation> stored = co_await context.store().getConversation(task.conversationId);
    context.ensureActive();
    co_return stored;
}

QCoro::Task<> TaskDirectory::upsertTaskInfo(TaskConversationInfo task)
{
    co_await _context->store().upsertTaskConversation(
        task.conversationId, task.parentConversationId, task.title, QString::number(task.ownerUin),
        uinText(task.assigneeUin), task.status, task.dueAt, task.description, task.sourceMessageId, task.createdAt,
        task.updatedAt);
}
