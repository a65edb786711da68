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

OrderedJsonObject &OrderedJsonObject::insert(QStringView key, const QList<OrderedJsonObject> &items)
{
    _appendKey(key);
    _members += '[';
    for (qsizetype i = 0; i < items.size(); ++i) {
        _members += (i ? "," : "") + items[i].toCompactJson();
    }
    _members += ']';
    return *this;
}

QByteArray OrderedJsonObject::toCompactJson() const
{
    return '{' + _members + '}';
}

QByteArray OrderedJsonObject::toIndentedJson(int indent) const
{
    // Lays out the compact text: outside strings, every structural character decides the line breaks.
    const QByteArray compact = toCompactJson();
    QByteArray out;
    int depth = 0;
    bool inString = false;
    const auto newLine = [&] { out += '\n' + QByteArray(depth * indent, ' '); };
    for (qsizetype i = 0; i < compact.size(); ++i) {
        const char c = compact[i];
        if (inString) {
            out += c;
            if (c == '\\') {
                out += compact[++i];
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            out += c;
            break;
        case '{':
        case '[':
            out += c;
            if (i + 1 < compact.size() && (compact[i + 1] == '}' || compact[i + 1] == ']')) {
                out += compact[++i];
            } else {
                ++depth;
                newLine();
            }
            break;
        case '}':
        case ']':
            --depth;
            newLine();
            out += c;
            break;
        case ',':
            out += c;
            newLine();
            break;
        case ':':
            out += ": ";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void OrderedJsonObject::_appendKey(QStringView key)
{
    if (!_members.isEmpty()) {
        _members += ',';
    }
    _members += encodeValue(QJsonValue(key.toString()));
    _members += ':';
}
