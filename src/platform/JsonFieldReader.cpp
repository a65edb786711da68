#include "platform/JsonFieldReader.h"

#include "platform/FormatException.h"

JsonFieldReader::JsonFieldReader(QJsonObject json, QString documentName)
    : _json(std::move(json)), _documentName(std::move(documentName))
{
}

QString JsonFieldReader::requiredString(const QString &key) const
{
    if (auto value = optionalString(key)) {
        return *value;
    }
    throw FormatException(_documentName + QStringLiteral(" is missing \"") + key + QStringLiteral("\"."));
}

std::optional<QString> JsonFieldReader::optionalString(const QString &key) const
{
    const QJsonValue value = _present(key);
    if (value.isUndefined()) {
        return std::nullopt;
    }
    if (!value.isString()) {
        _wrongType(key, "a string");
    }
    return value.toString();
}

double JsonFieldReader::requiredNumber(const QString &key) const
{
    if (auto value = optionalNumber(key)) {
        return *value;
    }
    throw FormatException(_documentName + QStringLiteral(" is missing \"") + key + QStringLiteral("\"."));
}

std::optional<double> JsonFieldReader::optionalNumber(const QString &key) const
{
    const QJsonValue value = _present(key);
    if (value.isUndefined()) {
        return std::nullopt;
    }
    if (!value.isDouble()) {
        _wrongType(key, "a number");
    }
    return value.toDouble();
}

std::optional<bool> JsonFieldReader::optionalBool(const QString &key) const
{
    const QJsonValue value = _present(key);
    if (value.isUndefined()) {
        return std::nullopt;
    }
    if (!value.isBool()) {
        _wrongType(key, "a boolean");
    }
    return value.toBool();
}

QJsonObject JsonFieldReader::requiredObject(const QString &key) const
{
    if (auto value = optionalObject(key)) {
        return *value;
    }
    throw FormatException(_documentName + QStringLiteral(" is missing \"") + key + QStringLiteral("\"."));
}

std::optional<QJsonObject> JsonFieldReader::optionalObject(const QString &key) const
{
    const QJsonValue value = _present(key);
    if (value.isUndefined()) {
        return std::nullopt;
    }
    if (!value.isObject()) {
        _wrongType(key, "an object");
    }
    return value.toObject();
}

QJsonValue JsonFieldReader::_present(const QString &key) const
{
    const QJsonValue value = _json.value(key);
    return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
}

void JsonFieldReader::_wrongType(const QString &key, const char *expected) const
{
    throw FormatException(_documentName + QStringLiteral(" value \"") + key + QStringLiteral("\" is not ")
                          + QLatin1String(expected) + QLatin1Char('.'));
}
