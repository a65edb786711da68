#pragma once

#include <QString>

#include <optional>

// What the add-contact dialog's text names: a UIN or a username, never both.
struct ContactIntent
{
    std::optional<qint64> uin;
    // Without the leading "@".
    std::optional<QString> username;

    bool operator==(const ContactIntent &) const = default;

    // A UIN only for decimal digits alone, from 1 to 2^63-1: signs, hexadecimal and zero are not
    // accounts, so other all-digit input (zero, too large) names nothing. Anything else is a
    // username, without one leading "@"; blank input or "@" alone names nothing.
    static std::optional<ContactIntent> parse(const QString &text);
};
