/*
 * Copies the two byte counters with changes applied and converts them to and from JSON. Reading is
 * stricter than for switches: a missing or null counter is 0, but one of another type, such as the
 * text "5", throws instead of silently starting again at 0.
 */
#include "settings/MediaUsageStats.h"

#include "platform/FormatException.h"

#include <QVariant>

#include <cmath>

namespace {

// A counter is a JSON number; a fractional one counts its whole bytes only.
qint64 readCounter(const QJsonObject &json, QStringView key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        return 0;
    }
    if (!value.isDouble()) {
        throw FormatException(QStringLiteral("Counter is not a number: ") + key.toString());
    }
    // Qt keeps whole numbers as 64-bit integers. Taking them directly avoids the rounding of a
    // double, which would turn 9007199254740993 into 9007199254740992.
    if (value.toVariant().typeId() == QMetaType::LongLong) {
        return value.toInteger();
    }
    // 1536.7 becomes 1536. The check below must come before the cast, which is undefined for a
    // value outside the range.
    const double whole = std::trunc(value.toDouble());
    // 2^63 is the first double beyond the counter's range.
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)) {
        throw FormatException(QStringLiteral("Counter out of range: ") + key.toString());
    }
    return static_cast<qint64>(whole);
}

} // namespace

MediaUsageStats MediaUsageStats::copyWith(const Changes &changes) const
{
    MediaUsageStats copy = *this;
    copy.uploadedBytes = changes.uploadedBytes.value_or(uploadedBytes);
    copy.downloadedBytes = changes.downloadedBytes.value_or(downloadedBytes);
    return copy;
}

OrderedJsonObject MediaUsageStats::toJson() const
{
    return OrderedJsonObject().insert(u"uploaded_bytes", uploadedBytes).insert(u"downloaded_bytes", downloadedBytes);
}

MediaUsageStats MediaUsageStats::fromJson(const QJsonObject &json)
{
    MediaUsageStats value;
    value.uploadedBytes = readCounter(json, u"uploaded_bytes");
    value.downloadedBytes = readCounter(json, u"downloaded_bytes");
    return value;
}
