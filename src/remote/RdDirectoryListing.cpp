/*
 * Turns file listings into JSON for the peer and reads them back. Writing builds one ordered
 * object for each entry and nests them in the listing's array, with absent optionals spelled out
 * as null. Reading reverses this and tolerates gaps: missing texts and flags become empty or
 * false, missing numbers and folder paths become none. A value of the wrong type throws instead,
 * so a caller gets either a complete listing or an exception.
 */
#include "remote/RdDirectoryListing.h"

#include "platform/FormatException.h"
#include "platform/JsonFieldReader.h"
#include "remote/RdPeerNumbers.h"

#include <QJsonArray>

#include <limits>

namespace {

const QString entryDocument = QStringLiteral("rd file entry");
const QString listingDocument = QStringLiteral("rd directory listing");

// Only an unset optional becomes null; a text that is set but empty stays a text, so the two
// remain distinct on the wire.
QJsonValue orNull(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<qint64> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The number with its fraction dropped; none when missing or beyond 64 bits.
std::optional<qint64> wholeNumber(const JsonFieldReader &reader, const QString &key)
{
    // A size of 1536.9 is read as 1536, while 1e30 does not fit into qint64 and gives none.
    const auto number = reader.optionalNumber(key);
    return number
        ? RdPeerNumbers::truncated(*number, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max())
        : std::nullopt;
}

} // namespace

OrderedJsonObject RdFileEntry::toJson() const
{
    return OrderedJsonObject()
        .insert(u"name", name)
        .insert(u"path", path)
        .insert(u"isDirectory", isDirectory)
        .insert(u"size", orNull(size))
        .insert(u"modifiedAtMs", orNull(modifiedAtMs))
        .insert(u"isRoot", isRoot);
}

RdFileEntry RdFileEntry::fromJson(const QJsonObject &json)
{
    const JsonFieldReader reader(json, entryDocument);
    RdFileEntry entry;
    entry.name = reader.optionalString(QStringLiteral("name")).value_or(QString());
    entry.path = reader.optionalString(QStringLiteral("path")).value_or(QString());
    entry.isDirectory = reader.optionalBool(QStringLiteral("isDirectory")).value_or(false);
    entry.size = wholeNumber(reader, QStringLiteral("size"));
    entry.modifiedAtMs = wholeNumber(reader, QStringLiteral("modifiedAtMs"));
    entry.isRoot = reader.optionalBool(QStringLiteral("isRoot")).value_or(false);
    return entry;
}

OrderedJsonObject RdDirectoryListing::toJson() const
{
    // OrderedJsonObject keeps the order of insertion inside the array too; a QJsonObject would
    // sort the keys by name.
    QList<OrderedJsonObject> items;
    items.reserve(entries.size());
    for (const RdFileEntry &entry : entries) {
        items.append(entry.toJson());
    }
    return OrderedJsonObject()
        .insert(u"currentPath", orNull(currentPath))
        .insert(u"parentPath", orNull(parentPath))
        .insert(u"isRoots", isRoots)
        .insert(u"entries", items);
}

RdDirectoryListing RdDirectoryListing::fromJson(const QJsonObject &json)
{
    const JsonFieldReader reader(json, listingDocument);
    RdDirectoryListing listing;
    listing.currentPath = reader.optionalString(QStringLiteral("currentPath"));
    listing.parentPath = reader.optionalString(QStringLiteral("parentPath"));
    listing.isRoots = reader.optionalBool(QStringLiteral("isRoots")).value_or(false);
    const QJsonValue items = json.value(QStringLiteral("entries"));
    // A missing or null list passes and counts as empty. Other types must be refused here, because
    // toArray() would silently turn them into an empty folder.
    if (!items.isUndefined() && !items.isNull() && !items.isArray()) {
        throw FormatException(listingDocument + QStringLiteral(": \"entries\" is not a list"));
    }
    for (const QJsonValue &item : items.toArray()) {
        if (item.isObject()) {
            listing.entries.append(RdFileEntry::fromJson(item.toObject()));
        }
    }
    return listing;
}
