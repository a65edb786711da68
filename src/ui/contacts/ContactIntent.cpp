/*
 * Sorts typed text into a UIN or a username by whether it consists of digits alone.
 */
#include "ui/contacts/ContactIntent.h"

#include <algorithm>

std::optional<ContactIntent> ContactIntent::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // ASCII digits only: "+5" and digits of other scripts become usernames.
    const bool digitsOnly = std::all_of(trimmed.cbegin(), trimmed.cend(),
                                        [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (digitsOnly) {
        bool ok = false;
        const qint64 uin = trimmed.toLongLong(&ok, 10);
        if (!ok || uin < 1) {
            return std::nullopt;
        }
        return ContactIntent{.uin = uin, .username = std::nullopt};
    }
    // One "@" is removed, so "@@ann" gives "@ann", and "@123" is the username "123".
    const QString username = trimmed.startsWith(u'@') ? trimmed.mid(1) : trimmed;
    if (username.isEmpty()) {
        return std::nullopt;
    }
    return ContactIntent{.uin = std::nullopt, .username = username};
}
