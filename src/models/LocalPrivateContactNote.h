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
        QDateTime updatedAt{};

        bool operator==(const Fields &) const = default;
    };

    LocalPrivateContactNote() = default;
    explicit LocalPrivateContactNote(Fields fields) : _fields(std::move(fields)) {}

    const QString &subjectUin() const { return _fields.subjectUin; }
    const QString &text() const { return _fields.text; }
    const QDateTime &updatedAt() const { return _fields.updatedAt; }

    // The values, to build a changed copy from.
    const Fields &fields() const { return _fields; }

    bool operator==(const LocalPrivateContactNote &) const = default;

private:
    Fields _fields;
};
