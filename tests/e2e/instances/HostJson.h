#pragma once

#include <QJsonObject>

#include <QJsonValue>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

// How the instance host turns the program's values into JSON and a command's JSON arguments into
// the values a method takes.
namespace HostJson {

// Value types become their properties, lists and maps their JSON forms, objects their class and
// name, dates ISO text, addresses and colours their text.
QJsonValue fromVariant(const QVariant &value);

// The value for a parameter of that type; none when JSON cannot become one. Text becomes an
// address (a local file for a path) where one is wanted.
std::optional<QVariant> toParameter(const QJsonValue &value, QMetaType type);

// The value at a dotted path ("replyPreview.text") inside a JSON value; undefined when absent.
QJsonValue at(const QJsonValue &value, const QString &dottedPath);

// The reply of a command that failed, with the reason.
QJsonObject failure(const QString &error);

} // namespace HostJson
