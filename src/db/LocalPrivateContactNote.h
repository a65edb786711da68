#pragma once

#include <QDateTime>
#include <QString>

#include <utility>

// The user's private note about another user. Immutable.
class LocalPrivateContactNote
{
public:
    struct Fields
    {
        QString subjectUin{};
        QString text{};
        qint64 updatedAtMs = 0;

        bool operator==(const Fields &) const = default;
    };

    LocalPrivateContactNote() = default;
    explicit LocalPrivateContactNote(Fields fields) : _fields(std::move(fields)) {}

    const QString &subjectUin() const { return _fields.subjectUin; }
    const QString &text() const { return _fields.text; }
    // As a local date-time.
    QDateTime updatedAt() const { return QDateTime::fromMSecsSinceEpoch(_fields.updatedAtMs); }
    qint64 updatedAtMs() const { return _fields.updatedAtMs; }

    // The values, to build a changed copy from.
    const Fields &fields() const { return _fields; }

    bool operator==(const LocalPrivateContactNote &) const = default;

private:
    Fields _fields;
};
