#include "platform/OrderedJsonObject.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// QJsonDocument only writes arrays and objects: write the value as a one-element array and drop the brackets.
QByteArray encodeValue(const QJsonValue &value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

OrderedJsonObject &OrderedJsonObject::insert(QStringView key, const QJsonValue &value)
{
    _appendKey(key);
    _members += encodeValue(value);
    return *this;
}

OrderedJsonObject &OrderedJsonObject::insert(QStringView key, const OrderedJsonObject &value)
{
    _appendKey(key);
    _members += value.toCompactJson();
    return *this;
}

QByteArray OrderedJsonObject::toCompactJson() const
{
    return '{' + _members + '}';
}

void OrderedJsonObject::_appendKey(QStringView key)
{
    if (!_members.isEmpty()) {
        _members += ',';
    }
    _members += encodeValue(QJsonValue(key.toString()));
    _members += ':';
}
