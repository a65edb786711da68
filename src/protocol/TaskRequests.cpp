#include "protocol/TaskRequests.h"

#include "protocol/EmbeddedList.h"
#include "protocol/RequestType.h"
#include "protocol/TalvoProtocolClient.h"
#include "protocol/TlvValue.h"

QCoro::Task<QList<TaskConversationInfo>> TaskRequests::listTasks(TalvoProtocolClient &client,
                                                                 std::optional<qint64> parentConversationId)
{
    QList<TlvField> fields;
    if (parentConversationId) {
        fields.append({2, TlvValue:: id(*parentConversationId)});
    }
    const TlvMap reply = co_await client.request(RequestType::listTasks, fields);
    co_return readEmbeddedList(reply, 2, TaskConversationInfo::fromTlv);
}

QCoro::Task<TaskConversationInfo> TaskRequests::createTask(TalvoProtocolClient &client, CreateTaskOptions options)
{
    QList<TlvField> fields{{2, TlvValue:: id(options.parentConversationId)}};
    if (options.assigneeUin) {
        fields.append({3, TlvValue:: id(*options.assigneeUin)});
    }
    fields.append({4, TlvValue::string(options.title)});
    if (options.description) {
        const QString description = options.description->trimmed();
        if (!description.isEmpty()) {
            fields.append({5, TlvValue::string(description)});
        }
    }
    if (options.dueAt) {
        fields.append({6, TlvValue::int64(options.dueAt->toMSecsSinceEpoch())});
    }
    if (options.sourceMessageId) {
        fields.append({7, TlvValue:: id(*options.sourceMessageId)});
    }
    co_return TaskConversationInfo::fromTlv(co_await client.request(RequestType::createTask, fields));
}

QCoro::Task<TaskConversationInfo> TaskRequests::updateTaskStatus(TalvoProtocolClient &client, qint64 taskConversationId,
                                                                 int status, std::optional<qint64> assigneeUin)
{
    QList<TlvField> fields{{2, TlvValue:: id(taskConversationId)}, {3, TlvValue::uint8(quint8(status))}};
    if (assigneeUin) {
        fields.append({4, TlvValue:: id(*assigneeUin)});
    }
    co_return TaskConversationInfo::fromTlv(co_await client.request(RequestType::updateTaskStatus, fields));
}
