#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Reads typed values out of a JSON document's object. A key that is absent or null reads as nothing;
// a value of another JSON type, or a required key that is missing, throws FormatException with a
// text that names the document and the key.
class JsonFieldReader
{
public:
    JsonFieldReader(QJsonObject json, QString documentName);

    QString requiredString(const QString &key) const;
    std::optional<QString> optionalString(const QString &key) const;
    double requiredNumber(const QString &key) const;
    std::optional<double> optionalNumber(const QString &key) const;
    std::optional<bool> optionalBool(const QString &key) const;
    QJsonObject requiredObject(const QString &key) const;
    std::optional<QJsonObject> optionalObject(const QString &key) const;

private:
    QJsonValue _present(const QString &key) const;
    [[noreturn]] void _wrongType(const QString &key, const char *expected) const;

    QJsonObject _json;
    QString _documentName;
};
