#include "platform/OrderedJsonObject.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

// QJsonDocument only writes arrays and objects: write the value as a one-element array and drop the brackets.
QByteArray encodeValueThroughDocument(const QJsonValue &value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// A text as a JSON string, escaped as QJsonDocument escapes it; text with a lone surrogate (which
// QJsonDocument writes as an escape of its own) goes through QJsonDocument.
void appendString(QByteArray &out, QStringView text)
{
    if (!text.isValidUtf16()) {
        out += encodeValueThroughDocument(QJsonValue(text.toString()));
        return;
    }
    // Most keys and names are plain ASCII: narrowed straight into place.
    if (std::all_of(text.begin(), text.end(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() < 0x80 && c != u'"' && c != u'\\';
        })) {
        const qsizetype start = out.size() + 1;
        out.resize(start + text.size() + 1);
        char *written = out.data() + start;
        written[-1] = '"';
        for (const QChar c : text) {
            *written++ = char(c.unicode());
        }
        *written = '"';
        return;
    }
    static constexpr char hex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.reserve(out.size() + utf8.size() + 2);
    out += '"';
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = uchar(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        out.append(utf8.constData() + plainFrom, i - plainFrom);
        plainFrom = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
    }
    out.append(utf8.constData() + plainFrom, utf8.size() - plainFrom);
    out += '"';
}

// The value's JSON text as QJsonDocument writes it, without building a document for the common
// kinds of value.
void appendValue(QByteArray &out, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        out += "null";
        return;
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QJsonValue::String:
        appendString(out, value.toString());
        return;
    case QJsonValue::Double:
        if (const QCborValue number = QCborValue::fromJsonValue(value); number.isInteger()) {
            out += QByteArray::number(number.toInteger());
            return;
        }
        break;
    default:
        break;
    }
    out += encodeValueThroughDocument(value);
}

} // namespace

OrderedJsonObject &OrderedJsonObject::insert(QStringView key, const QJsonValue &value)
{
    _appendKey(key);
    appendValue(_members, value);
    return *this;
}

OrderedJsonObject &OrderedJsonObject::insert(QStringView key, const OrderedJsonObject &value)
{
    _appendKey(key);
    _members += '{';
    _members += value._members;
    _members += '}';
    return *this;
}

OrderedJsonObject &OrderedJsonObject::insert(QStringView key, const QList<OrderedJsonObject> &items)
{
    _appendKey(key);
    qsizetype size = _members.size() + 2;
    for (const OrderedJsonObject &item : items) {
        size += item._members.size() + 3;
    }
    _members.reserve(size);
    _members += '[';
    for (qsizetype i = 0; i < items.size(); ++i) {
        _members += i ? ",{" : "{";
        _members += items[i]._members;
        _members += '}';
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
    appendString(_members, key);
    _members += ':';
}
