#pragma once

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
