#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>

// A message the user sent that the server has not accepted yet. Immutable.
class OutboxMessage
{
public:
    struct Fields
    {
        QString clientMessageId{};
        qint64 conversationId = 0;
        QString textContent{};
        int contentType = 0;
        std::optional<QString> mediaRef{};
        std::optional<qint64> replyTo{};
        QDateTime createdAt{};
        int retryCount = 0;
        std::optional<QDateTime> lastAttemptAt{};
        std::optional<QString> errorText{};

        bool operator==(const Fields &) const = default;
    };

    OutboxMessage() = default;
    explicit OutboxMessage(Fields fields) : _fields(std::move(fields)) {}

    const QString &clientMessageId() const { return _fields.clientMessageId; }
    qint64 conversationId() const { return _fields.conversationId; }
    const QString &textContent() const { return _fields.textContent; }
    int contentType() const { return _fields.contentType; }
    const std::optional<QString> &mediaRef() const { return _fields.mediaRef; }
    const std::optional<qint64> &replyTo() const { return _fields.replyTo; }
    const QDateTime &createdAt() const { return _fields.createdAt; }
    int retryCount() const { return _fields.retryCount; }
    const std::optional<QDateTime> &lastAttemptAt() const { return _fields.lastAttemptAt; }
    const std::optional<QString> &errorText() const { return _fields.errorText; }

    // The values, to build a changed copy from.
    const Fields &fields() const { return _fields; }

    bool operator==(const OutboxMessage &) const = default;

private:
    Fields _fields;
};
