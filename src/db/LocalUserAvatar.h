#pragma once

#include <QString>

#include <optional>
#include <utility>

// The known avatar of a user: its media reference and local file. Immutable.
class LocalUserAvatar
{
public:
    struct Fields
    {
        std::optional<QString> avatarRef{};
        std::optional<QString> avatarPath{};

        bool operator==(const Fields &) const = default;
    };

    LocalUserAvatar() = default;
    explicit LocalUserAvatar(Fields fields) : _fields(std::move(fields)) {}

    const std::optional<QString> &avatarRef() const { return _fields.avatarRef; }
    const std::optional<QString> &avatarPath() const { return _fields.avatarPath; }

    // The values, to build a changed copy from.
    const Fields &fields() const { return _fields; }

    bool operator==(const LocalUserAvatar &) const = default;

private:
    Fields _fields;
};
