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
        qint64 createdAtMs = 0;
        int retryCount = 0;
        std::optional<qint64> lastAttemptAtMs{};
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
    // As a local date-time.
    QDateTime createdAt() const { return QDateTime::fromMSecsSinceEpoch(_fields.createdAtMs); }
    qint64 createdAtMs() const { return _fields.createdAtMs; }
    int retryCount() const { return _fields.retryCount; }
    // As a local date-time.
    std::optional<QDateTime> lastAttemptAt() const
    {
        return _fields.lastAttemptAtMs
            ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(*_fields.lastAttemptAtMs))
            : std::nullopt;
    }
    const std::optional<qint64> &lastAttemptAtMs() const { return _fields.lastAttemptAtMs; }
    const std::optional<QString> &errorText() const { return _fields.errorText; }

    // The values, to build a changed copy from.
    const Fields &fields() const { return _fields; }

    bool operator==(const OutboxMessage &) const = default;

private:
    Fields _fields;
};
