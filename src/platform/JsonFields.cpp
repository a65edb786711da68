#include "platform/JsonFields.h"

#include "platform/FormatException.h"

namespace {

[[noreturn]] void malformed(const QString &key, const char *expected)
{
    throw FormatException(QStringLiteral("Member '%1' is missing or not %2.").arg(key, QLatin1String(expected)));
}

} // namespace

QString JsonFields::requiredString(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (!value.isString()) {
        malformed(key, "a text");
    }
    return value.toString();
}

std::optional<QString> JsonFields::optionalString(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (!value.isString()) {
        malformed(key, "a text");
    }
    return value.toString();
}

QJsonObject JsonFields::requiredObject(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (!value.isObject()) {
        malformed(key, "an object");
    }
    return value.toObject();
}

void JsonFields::putOptional(QJsonObject &json, const QString &key, const std::optional<QString> &value)
{
    if (value) {
        json.insert(key, *value);
    }
}
