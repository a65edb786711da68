#pragma once

#include "db/LocalContact.h"
#include "protocol/ContactMessages.h"
#include "settings/ContactCallPrivacy.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

// The privacy page's rules as plain functions: which contacts it lists and in which order, which
// of them carry a call restriction, which match the add dialog's query, and the summary texts.
namespace PrivacyRows {

using PolicyOf = std::function<ContactCallPrivacy(const QString &uin)>;

// Without bots, by lower-cased display name (UTF-16 code units); equal names keep their order.
QList<LocalContact> listed(QList<LocalContact> contacts);
// Those whose policy is not allow, in the listed order.
QList<LocalContact> restricted(const QList<LocalContact> &listed, const PolicyOf &policyOf);
// The input trimmed and lower-cased is found in "<name> <username> <uin>" lower-cased; all for a
// blank input.
QList<LocalContact> matching(const QList<LocalContact> &listed, const QString &input);

// "online", "last seen at <date and time>" or "last seen recently".
QString lastSeenSummary(const std::optional<ContactInfo> &own, const QLocale &locale);
QString devicesSummary(qsizetype count);
QString blocklistSummary(qsizetype count);

} // namespace PrivacyRows
