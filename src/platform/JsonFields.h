#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Typed reads of JSON object members that fail with a FormatException naming the member,
// for records that cross a file or process boundary.
namespace JsonFields {

QString requiredString(const QJsonObject &json, const QString &key);
// Absent or null gives none; any other non-text value is malformed.
std::optional<QString> optionalString(const QJsonObject &json, const QString &key);
QJsonObject requiredObject(const QJsonObject &json, const QString &key);
// Sets the member only when the value is present.
void putOptional(QJsonObject &json, const QString &key, const std::optional<QString> &value);

} // namespace JsonFields
