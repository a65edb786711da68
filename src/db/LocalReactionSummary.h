#pragma once

#include <QString>

#include <utility>

// One emoji on one message as the viewing user sees it. Immutable.
class LocalReactionSummary
{
public:
    struct Fields
    {
        QString emoji{};
        int count = 0;
        bool reactedByMe = false;

        bool operator==(const Fields &) const = default;
    };

    LocalReactionSummary() = default;
    explicit LocalReactionSummary(Fields fields) : _fields(std::move(fields)) {}

    const QString &emoji() const { return _fields.emoji; }
    int count() const { return _fields.count; }
    bool reactedByMe() const { return _fields.reactedByMe; }

    // The values, to build a changed copy from.
    const Fields &fields() const { return _fields; }

    bool operator==(const LocalReactionSummary &) const = default;

private:
    Fields _fields;
};
