#pragma once

#include "db/LocalContact.h"

#include <QList>
#include <QString>

// The contacts screen's rules as plain functions: which contacts show in which order, which match
// the filter, and the subtitle of a row.
namespace ContactRows {

// Without the user's own entry, by display name ignoring case.
QList<LocalContact> ordered(QList<LocalContact> contacts, const QString &ownUin);
// Every word of the query in the names, the username or the UIN; all for a blank query.
QList<LocalContact> filtered(const QList<LocalContact> &ordered, const QString &query);
// "bot", "online" or "UIN <uin>"; after the server name and " · " when a local name is set.
QString subtitle(const LocalContact &contact);

} // namespace ContactRows
