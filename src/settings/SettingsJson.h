#pragma once

#include <QJsonObject>
#include <QJsonValue>

#include <optional>

// Reading rules shared by the settings files, which may have been edited by hand or by older versions.
namespace SettingsJson {

// A switch that is on unless the file holds the literal false.
bool flagDefaultTrue(const QJsonObject &json, QStringView key);

// A switch that is off unless the file holds the literal true.
bool flagDefaultFalse(const QJsonObject &json, QStringView key);

// An id written as a JSON integer or as a text holding an integer; nothing for anything else.
std::optional<qint64> integerOrIntegerText(const QJsonValue &value);

} // namespace SettingsJson
