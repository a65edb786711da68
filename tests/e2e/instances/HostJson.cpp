/*
 * Converts between Qt values and JSON without keeping any state. Towards JSON, one recursive
 * function goes from the most specific kinds of value to the general ones and ends in plain text.
 * In the other direction the wanted type leads, and an empty optional says that the JSON cannot
 * become it. The rest reads nested values by dotted path and builds failure answers.
 */
#include "HostJson.h"

#include <QAssociativeIterable>
#include <QColor>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJSValue>
#include <QMetaProperty>
#include <QObject>
#include <QSequentialIterable>
#include <QUrl>

namespace {

// Deep enough for a bubble's reply preview, never endless on a value that holds itself.
constexpr int maxDepth = 8;

// Declared early because `gadget` and `convert` call each other.
QJsonValue convert(const QVariant &value, int depth);

// An enumerator declared to the meta-object system by its name ("Home"), any other by its number.
QJsonValue enumeration(const QVariant &value)
{
    const QMetaType type = value.metaType();
    const QMetaObject *scope = type.metaObject();
    // The type name may carry its scope, but the lookup wants the bare name: "Shell::Page" splits
    // into "Shell", "" and "Page", and the last part is used.
    const QByteArray name = QByteArray(type.name()).split(':').constLast();
    const int index = scope ? scope->indexOfEnumerator(name.constData()) : -1;
    QVariant number = value;
    number.convert(QMetaType::fromType<int>());
    if (index >= 0) {
        // Null for a number that has no enumerator of its own; the number is then answered.
        if (const char *key = scope->enumerator(index).valueToKey(number.toInt())) {
            return QString::fromLatin1(key);
        }
    }
    return number.toInt();
}

QJsonValue gadget(const QVariant &value, const QMetaObject *meta, int depth)
{
    QJsonObject object;
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // Each level adds one to the depth, so a value type that contains itself ends in null at
        // the limit.
        object.insert(QString::fromLatin1(property.name()), convert(property.readOnGadget(value.constData()), depth + 1));
    }
    return object;
}

QJsonValue convert(const QVariant &value, int depth)
{
    if (!value.isValid() || depth > maxDepth) {
        return QJsonValue::Null;
    }
    const QMetaType type = value.metaType();
    // An object is only described, never entered, so links between objects such as parents cannot
    // pull in the whole tree.
    if (type.flags().testFlag(QMetaType::PointerToQObject)) {
        const QObject *object = value.value<QObject *>();
        if (!object) {
            return QJsonValue::Null;
        }
        return QJsonObject{{QStringLiteral("class"), QString::fromLatin1(object->metaObject()->className())},
                           {QStringLiteral("objectName"), object->objectName()}};
    }
    // Enumerations and value types come before the general conversions below, which would lose the
    // enumerator's name or the property names.
    if (type.flags().testFlag(QMetaType::IsEnumeration)) {
        return enumeration(value);
    }
    if (type.flags().testFlag(QMetaType::IsGadget) && type.metaObject()) {
        return gadget(value, type.metaObject(), depth);
    }
    switch (type.id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QUrl:
        return value.toUrl().toString();
    case QMetaType::QColor:
        // Alpha comes first: opaque red is "#ffff0000".
        return value.value<QColor>().name(QColor::HexArgb);
    case QMetaType::QByteArray:
        // The bytes need not be valid text, so they are answered as Base64.
        return QString::fromLatin1(value.toByteArray().toBase64());
    case QMetaType::QStringList:
        return QJsonArray::fromStringList(value.toStringList());
    default:
        break;
    }
    // A script value is unwrapped first and then converted by what it holds.
    if (type == QMetaType::fromType<QJSValue>()) {
        return convert(value.value<QJSValue>().toVariant(), depth + 1);
    }
    if (value.canConvert<QVariantMap>() && type.id() != QMetaType::QVariantList) {
        QJsonObject object;
        const QAssociativeIterable map = value.value<QAssociativeIterable>();
        for (auto it = map.begin(); it != map.end(); ++it) {
            // JSON keys are texts, so a key 1 becomes "1".
            object.insert(it.key().toString(), convert(it.value(), depth + 1));
        }
        return object;
    }
    if (value.canConvert<QVariantList>() && type.id() != QMetaType::QString) {
        QJsonArray array;
        for (const QVariant &item : value.value<QSequentialIterable>()) {
            array.append(convert(item, depth + 1));
        }
        return array;
    }
    const QJsonValue plain = QJsonValue::fromVariant(value);
    // Null here means JSON has no form for the type, so its text is used, which is empty when it
    // has none.
    if (!plain.isNull()) {
        return plain;
    }
    return value.toString();
}

QUrl urlFrom(const QString &text)
{
    return text.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(text) : QUrl(text);
}

} // namespace

QJsonValue HostJson::fromVariant(const QVariant &value)
{
    return convert(value, 0);
}

// An empty optional means that the value cannot be given as this type; callers report it and do
// not call or write.
std::optional<QVariant> HostJson::toParameter(const QJsonValue &value, QMetaType type)
{
    if (type == QMetaType::fromType<QVariant>()) {
        return value.toVariant();
    }
    if (type == QMetaType::fromType<QJSValue>()) {
        return std::nullopt;
    }
    if (type == QMetaType::fromType<QUrl>()) {
        return value.isString() ? std::optional<QVariant>(QVariant::fromValue(urlFrom(value.toString()))) : std::nullopt;
    }
    if (type == QMetaType::fromType<QList<QUrl>>()) {
        if (!value.isArray()) {
            return std::nullopt;
        }
        QList<QUrl> urls;
        for (const QJsonValue &item : value.toArray()) {
            // An element that is not a text reads as "" and gives an empty URL, so the list keeps
            // its length.
            urls.append(urlFrom(item.toString()));
        }
        return QVariant::fromValue(urls);
    }
    QVariant converted = value.toVariant();
    if (value.isDouble() && (type.id() == QMetaType::LongLong || type.id() == QMetaType::Int)) {
        // The cast drops the fraction, so 2.7 gives 2; the conversion below then brings the 64-bit
        // number to the wanted type.
        converted = QVariant(qint64(value.toDouble()));
    }
    if (!converted.convert(type)) {
        return std::nullopt;
    }
    return converted;
}

// An empty path gives the value itself. In {"a": {"b": 3}} the path "a.b" gives 3, while "a.c" and
// "a.b.c" give undefined, which stays different from a null that is really there.
QJsonValue HostJson::at(const QJsonValue &value, const QString &dottedPath)
{
    QJsonValue current = value;
    for (const QString &key : dottedPath.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        if (!current.isObject()) {
            return QJsonValue(QJsonValue::Undefined);
        }
        current = current.toObject().value(key);
    }
    return current;
}

QJsonObject HostJson::failure(const QString &error)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}
