#pragma once

#include <QDateTime>
#include <QString>

#include <utility>

// One call in the call history. Immutable.
class LocalCallHistoryEntry
{
public:
    struct Fields
    {
        QString callId{};
        qint64 conversationId = 0;
        QString peerUin{};
        QString peerTitle{};
        int mediaType = 0;
        bool isOutgoing = false;
        int state = 0;
        qint64 updatedAtMs = 0;

        bool operator==(const Fields &) const = default;
    };

    LocalCallHistoryEntry() = default;
    explicit LocalCallHistoryEntry(Fields fields) : _fields(std::move(fields)) {}

    const QString &callId() const { return _fields.callId; }
    qint64 conversationId() const { return _fields.conversationId; }
    const QString &peerUin() const { return _fields.peerUin; }
    const QString &peerTitle() const { return _fields.peerTitle; }
    int mediaType() const { return _fields.mediaType; }
    bool isOutgoing() const { return _fields.isOutgoing; }
    int state() const { return _fields.state; }
    // As a local date-time.
    QDateTime updatedAt() const { return QDateTime::fromMSecsSinceEpoch(_fields.updatedAtMs); }
    qint64 updatedAtMs() const { return _fields.updatedAtMs; }

    // The values, to build a changed copy from.
    const Fields &fields() const { return _fields; }

    bool operator==(const LocalCallHistoryEntry &) const = default;

private:
    Fields _fields;
};
