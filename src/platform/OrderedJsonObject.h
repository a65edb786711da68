#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QStringView>

// A JSON object written with its keys in the order they were inserted (QJsonObject sorts them),
// for files whose key order is part of their format.
class OrderedJsonObject
{
public:
    OrderedJsonObject &insert(QStringView key, const QJsonValue &value);
    OrderedJsonObject &insert(QStringView key, const OrderedJsonObject &value);

    // Compact UTF-8 JSON text, no indentation.
    QByteArray toCompactJson() const;

private:
    void _appendKey(QStringView key);

    QByteArray _members;
};
