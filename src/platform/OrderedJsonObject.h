#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QStringView>

// A JSON object written with its keys in the order they were inserted (QJsonObject sorts them),
// for files whose key order is part of their format.
class OrderedJsonObject
{
public:
    OrderedJsonObject &insert(QStringView key, const QJsonValue &value);
    OrderedJsonObject &insert(QStringView key, const OrderedJsonObject &value);
    // An array of objects, each keeping its own key order.
    OrderedJsonObject &insert(QStringView key, const QList<OrderedJsonObject> &items);

    // Compact UTF-8 JSON text, no indentation.
    QByteArray toCompactJson() const;

    // UTF-8 JSON text with one member or element per line, nested levels indented by `indent` spaces
    // each, ": " between key and value, and "{}" / "[]" for empty containers.
    QByteArray toIndentedJson(int indent) const;

private:
    void _appendKey(QStringView key);

    QByteArray _members;
};

Q_DECLARE_METATYPE(OrderedJsonObject)
