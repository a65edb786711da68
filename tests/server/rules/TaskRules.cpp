/*
 * Carries out requests on tasks, where each task is a conversation plus a separate task record
 * under the same id. Checks run first and throw a ServerRefusal, so a refused request leaves both
 * stores as they were. Creating or updating then changes the conversation, stores the record and
 * ends in _withPush, which builds the reply and the notification from the same record. Membership
 * must change before that last step, because the push audience is read from the conversation.
 */
#include "server/rules/TaskRules.h"

#include "platform/Clock.h"
#include "protocol/FrameType.h"
#include "protocol/TlvValue.h"
#include "server/PushEncoder.h"
#include "server/ServerRefusal.h"
#include "server/ServerStore.h"

namespace devserver {

// Takes the parent rather than the task, since an assignee has to be able to read the conversation
// the task belongs to. An unknown account is refused before membership is looked at.
void TaskRules::_requireAssignable(const ServerConversation &parent, qint64 assigneeUin) const
{
    if (!_store.profile(assigneeUin)) {
        throw ServerRefusal::userNotFound();
    }
    if (!_store.conversations().canRead(parent, assigneeUin)) {
        throw ServerRefusal::permissionDenied(QStringLiteral("The assignee is not a member of this conversation."));
    }
}

RequestOutcome TaskRules::_withPush(const Caller &caller, const ServerConversation &taskConversation,
                                    const TaskConversationInfo &task, std::optional<qint64> alsoTo) const
{
    QList<qint64> audience = _store.conversations().audience(taskConversation);
    // A replaced assignee may have dropped out of the audience by now, yet still has to hear of
    // the change. With audience 1, 3 and alsoTo 2 the push goes to 1, 3, 2; an account already
    // listed is not added twice.
    if (alsoTo && !audience.contains(*alsoTo)) {
        audience.append(*alsoTo);
    }
    return RequestOutcome::replied(PushEncoder::taskFields(task), {ServerPush::toAccounts(FrameType::taskNotify, PushEncoder::task(task),
                                                                             audience, caller.deviceId)});
}

RequestOutcome TaskRules::listTasks(const Caller &caller, std::optional<qint64> parentConversationId)
{
    // A filter on an unreadable parent is refused instead of giving an empty list.
    if (parentConversationId) {
        _store.conversations().requireReadable(*parentConversationId, caller.uin);
    }
    QList<QByteArray> items;
    for (const ServerConversation *conversation : _store.conversations().tasksOf(caller.uin)) {
        if (parentConversationId && conversation->parentId != parentConversationId) {
            continue;
        }
        // A task conversation without a task record is left out.
        if (const TaskConversationInfo *task = _store.tasks().find(conversation->id)) {
            items.append(PushEncoder::task(*task));
        }
    }
    return RequestOutcome::replied({{2, TlvValue::encodeEmbeddedList(items)}});
}

RequestOutcome TaskRules::createTask(const Caller &caller, const CreateTaskOptions &options)
{
    ConversationStore &conversations = _store.conversations();
    const ServerConversation &parent = conversations.requireReadable(options.parentConversationId, caller.uin);
    // Reading is not enough: a channel subscriber passes requireReadable but is refused here.
    if (!conversations.canPost(parent, caller.uin)) {
        throw ServerRefusal::postingRestricted();
    }
    const QString title = options.title.trimmed();
    if (title.isEmpty()) {
        throw ServerRefusal::malformed(QStringLiteral("Title is empty."));
    }
    if (options.assigneeUin) {
        _requireAssignable(parent, *options.assigneeUin);
    }
    if (options.sourceMessageId) {
        // The lookup is limited to the parent, so a message id from another conversation is not
        // found. A message the caller can't see gets the same refusal as a missing one.
        const StoredMessage *source = _store.messages().find(parent.id, *options.sourceMessageId);
        if (!source || !source->isVisibleTo(caller.uin)) {
            throw ServerRefusal::messageNotFound();
        }
    }
    // Last of the checks is behind us; from here on the conversation exists, and its new id
    // becomes the key of the task record.
    const ServerConversation &conversation = conversations.createTask(parent.id, title, caller.uin, options.assigneeUin);
    TaskConversationInfo task;
    task.conversationId = conversation.id;
    task.parentConversationId = parent.id;
    task.title = title;
    task.ownerUin = caller.uin;
    task.assigneeUin = options.assigneeUin;
    task.status = 0;
    task.createdAt = Clock::instance().now();
    // Copied rather than read from the clock again, so a new task has equal creation and update
    // times.
    task.updatedAt = task.createdAt;
    const QString description = options.description.value_or(QString()).trimmed();
    // A missing or blank description leaves the field unset.
    if (!description.isEmpty()) {
        task.description = description;
    }
    task.dueAt = options.dueAt;
    task.sourceMessageId = options.sourceMessageId;
    _store.tasks().put(task);
    return _withPush(caller, conversation, task, std::nullopt);
}

RequestOutcome TaskRules::updateTaskStatus(const Caller &caller, qint64 taskConversationId, int status,
                                           std::optional<qint64> assigneeUin)
{
    ConversationStore &conversations = _store.conversations();
    // This admits every reader of the parent; the narrower check on who may change the task
    // follows below.
    ServerConversation &conversation = conversations.requireReadable(taskConversationId, caller.uin);
    const TaskConversationInfo *current = _store.tasks().find(taskConversationId);
    if (!current) {
        throw ServerRefusal::notFound(QStringLiteral("Task not found."));
    }
    const bool owner = current->ownerUin == caller.uin;
    const bool moderator = conversations.isModerator(conversation, caller.uin);
    // An unassigned task has an empty optional here, which never equals the caller's uin.
    if (!owner && !moderator && current->assigneeUin != caller.uin) {
        throw ServerRefusal::permissionDenied();
    }
    // Changes go into a copy and reach the store only through put.
    TaskConversationInfo task = *current;
    std::optional<qint64> previousAssignee;
    // Leaving the assignee out keeps the current one, and naming the current one again is no
    // reassignment, so an assignee may send their own uin along with a status.
    if (assigneeUin && assigneeUin != task.assigneeUin) {
        if (!owner && !moderator) {
            throw ServerRefusal::permissionDenied();
        }
        const ServerConversation *parent = conversations.find(*conversation.parentId);
        _requireAssignable(*parent, *assigneeUin);
        previousAssignee = task.assigneeUin;
        // The owner stays a member even when no longer the assignee. With owner 1, reassigning
        // from 2 to 3 turns members 1, 2 into 1, 3; reassigning from 1 to 3 gives 1, 3 as well.
        if (previousAssignee && *previousAssignee != task.ownerUin) {
            conversation.members.removeIf([&](const ServerMember &m) { return m.uin == *previousAssignee; });
        }
        if (!conversation.member(*assigneeUin)) {
            conversation.members.append(ServerMember{.uin = *assigneeUin});
        }
        task.assigneeUin = assigneeUin;
    }
    task.status = status;
    task.updatedAt = Clock::instance().now();
    _store.tasks().put(task);
    return _withPush(caller, conversation, task, previousAssignee);
}

} // namespace devserver
