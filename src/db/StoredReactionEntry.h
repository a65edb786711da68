#pragma once

#include <QDateTime>
#include <QString>

#include <utility>

// One reaction to store with a message: who reacted, with what, when. Immutable.
class StoredReactionEntry
{
public:
    struct Fields
    {
        QString reactorUin{};
        QString emoji{};
        qint64 atMs = 0;

        bool operator==(const Fields &) const = default;
    };

    StoredReactionEntry() = default;
    explicit StoredReactionEntry(Fields fields) : _fields(std::move(fields)) {}

    const QString &reactorUin() const { return _fields.reactorUin; }
    const QString &emoji() const { return _fields.emoji; }
    // As a local date-time.
    QDateTime at() const { return QDateTime::fromMSecsSinceEpoch(_fields.atMs); }
    qint64 atMs() const { return _fields.atMs; }

    // The values, to build a changed copy from.
    const Fields &fields() const { return _fields; }

    bool operator==(const StoredReactionEntry &) const = default;

private:
    Fields _fields;
};
