/*
 * Filters, sorts and formats without state of its own; the texts come from the localization
 * classes. The functions build on one order: listed() sorts once, and restricted() and matching()
 * copy entries from the list they are given without sorting again.
 */
#include "ui/settings/PrivacyRows.h"

#include "ui/l10n/AppLocalizations.h"
#include "ui/settings/SettingsTexts.h"

#include <algorithm>

namespace PrivacyRows {

QList<LocalContact> listed(QList<LocalContact> contacts)
{
    // The list is a by-value copy, so removing and sorting do not touch the caller's.
    contacts.removeIf([](const LocalContact &contact) { return contact.isBot(); });
    std::stable_sort(contacts.begin(), contacts.end(), [](const LocalContact &a, const LocalContact &b) {
        return a.displayName().toLower() < b.displayName().toLower();
    });
    return contacts;
}

QList<LocalContact> restricted(const QList<LocalContact> &listed, const PolicyOf &policyOf)
{
    QList<LocalContact> result;
    std::copy_if(listed.begin(), listed.end(), std::back_inserter(result),
                 [&](const LocalContact &contact) { return policyOf(contact.uin()) != ContactCallPrivacy::allow; });
    return result;
}

QList<LocalContact> matching(const QList<LocalContact> &listed, const QString &input)
{
    const QString query = input.trimmed().toLower();
    if (query.isEmpty()) {
        return listed;
    }
    QList<LocalContact> result;
    std::copy_if(listed.begin(), listed.end(), std::back_inserter(result), [&](const LocalContact &contact) {
        // Joining the fields lets a query run across them: name "Ann Lee", username "ann7" and uin
        // "500" give "ann lee ann7 500", which "lee ann7" finds.
        const QString text = contact.displayName() + QLatin1Char(' ') + contact.username().value_or(QString())
                             + QLatin1Char(' ') + contact.uin();
        return text.toLower().contains(query);
    });
    return result;
}

QString lastSeenSummary(const std::optional<ContactInfo> &own, const QLocale &locale)
{
    // Being online goes before any recorded time; without an entry or a time the vague text at the
    // end is used.
    if (own && own->isOnline) {
        return SettingsTexts::online();
    }
    if (own && own->lastSeenAt) {
        // An abbreviated date with day, month and year, then 24-hour time, in the locale's order.
        const QString date = locale.language() == QLocale::Russian ? QStringLiteral("d MMM yyyy 'г'.") : QStringLiteral("MMM d, yyyy");
        // toLocalTime() moves the moment to this system's time zone before formatting; the quoted
        // part of the pattern is literal text.
        return SettingsTexts::lastSeenAt(locale.toString(own->lastSeenAt->toLocalTime(), date + QStringLiteral(" HH:mm")));
    }
    return SettingsTexts::lastSeenRecently();
}

QString devicesSummary(qsizetype count)
{
    // Zero has a text of its own instead of a counted form.
    return count == 0 ? SettingsTexts::noOtherDevices() : AppLocalizations::instance().privacySessionsCount(int(count));
}

QString blocklistSummary(qsizetype count)
{
    return count == 0 ? SettingsTexts::noRestrictedContacts() : AppLocalizations::instance().privacyCallBlocklistCount(int(count));
}

} // namespace PrivacyRows
