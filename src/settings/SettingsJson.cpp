#include "settings/SettingsJson.h"

#include "platform/IntegerText.h"

#include <QVariant>

namespace SettingsJson {

bool flagDefaultTrue(const QJsonObject &json, QStringView key)
{
    const QJsonValue value = json.value(key);
    return !(value.isBool() && !value.toBool());
}

bool flagDefaultFalse(const QJsonObject &json, QStringView key)
{
    const QJsonValue value = json.value(key);
    return value.isBool() && value.toBool();
}

std::optional<qint64> integerOrIntegerText(const QJsonValue &value)
{
    // A number written with a fraction or an exponent is not an id, even when its value is whole.
    if (value.isDouble() && value.toVariant().typeId() == QMetaType::LongLong) {
        return value.toInteger();
    }
    if (value.isString()) {
        return parseIntegerText(value.toString());
    }
    return std::nullopt;
}

} // namespace SettingsJson
