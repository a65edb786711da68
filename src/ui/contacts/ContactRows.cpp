/*
 * Turns the stored contacts into what the list shows, with no state of its own: ordered() drops
 * the user and sorts, filtered() narrows that result while keeping its order, and subtitle() words
 * one row.
 */
#include "ui/contacts/ContactRows.h"

#include "db/SearchQueryMatcher.h"
#include "ui/contacts/ContactsTexts.h"

#include <algorithm>

namespace ContactRows {

QList<LocalContact> ordered(QList<LocalContact> contacts, const QString &ownUin)
{
    // An empty own UIN removes nobody.
    contacts.removeIf([&ownUin](const LocalContact &c) { return !ownUin.isEmpty() && c.uin() == ownUin; });
    // The stable sort keeps contacts whose lowercased names are equal, such as "Ann" and "ann", in
    // their incoming order.
    std::stable_sort(contacts.begin(), contacts.end(), [](const LocalContact &a, const LocalContact &b) {
        return a.displayName().toLower() < b.displayName().toLower();
    });
    return contacts;
}

QList<LocalContact> filtered(const QList<LocalContact> &ordered, const QString &query)
{
    if (query.trimmed().isEmpty()) {
        return ordered;
    }
    QList<LocalContact> out;
    for (const LocalContact &contact : ordered) {
        // The spaces keep neighbouring fields apart: "Ann" and "Bob" become "Ann Bob", not
        // "AnnBob".
        const QString text = QStringList{contact.displayName(), contact.serverDisplayName(),
                                         contact.localDisplayName().value_or(QString()),
                                         contact.username().value_or(QString()), contact.uin()}
                                 .join(QLatin1Char(' '));
        if (SearchQueryMatcher::matches(text, query)) {
            out.append(contact);
        }
    }
    return out;
}

QString subtitle(const LocalContact &contact)
{
    // Bot is tested first, so a bot that is online still reads as a bot, and the UIN shows only
    // for an offline person.
    const QString status = contact.isBot()      ? ContactsTexts::bot()
                           : contact.isOnline() ? ContactsTexts::online()
                                                : ContactsTexts::uinLabel(contact.uin());
    return contact.hasLocalDisplayName() ? contact.serverDisplayName() + QStringLiteral(" · ") + status : status;
}

} // namespace ContactRows
