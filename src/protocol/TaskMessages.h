#pragma once

#include "protocol/TlvMap.h"

#include <QDateTime>
#include <QString>

#include <optional>

// A task to create inside a parent conversation.
struct CreateTaskOptions
{
    qint64 parentConversationId = 0;
    QString title;
    std::optional<qint64> assigneeUin;
    std::optional<QString> description; // sent trimmed, and not at all when blank
    std::optional<QDateTime> dueAt;
    std::optional<qint64> sourceMessageId; // the message the task came from
};

// A task: a conversation of its own inside a parent conversation.
struct TaskConversationInfo
{
    qint64 conversationId = 0;
    qint64 parentConversationId = 0;
    QString title;
    qint64 ownerUin = 0;
    std::optional<qint64> assigneeUin;
    int status = 0; // 2 in progress, 3 done, 4 cancelled, anything else open
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QString> description;
    std::optional<QDateTime> dueAt;
    std::optional<qint64> sourceMessageId;

    // Read in tag order, so the first missing required tag is the one reported.
    static TaskConversationInfo fromTlv(const TlvMap &fields);

    friend bool operator==(const TaskConversationInfo &, const TaskConversationInfo &) = default;
};
