#include "protocol/TlvValue.h"

#include "protocol/TalvoProtocolException.h"

#include <QtEndian>

namespace {

const uchar *expectWidth(QByteArrayView value, qsizetype width, const char *kind)
{
    if (value.size() != width) {
        throw TalvoProtocolException(QStringLiteral("Malformed %1 value: expected %2 bytes, got %3.")
                                         .arg(QLatin1String(kind))
                                         .arg(width)
                                         .arg(value.size()),
                                     TalvoProtocolException::protocolViolation);
    }
    return reinterpret_cast<const uchar *>(value.data());
}

template<typename T>
QByteArray bigEndian(T value)
{
    QByteArray out(sizeof(T), Qt::Uninitialized);
    qToBigEndian<T>(value, out.data());
    return out;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') {
        return u - '0';
    }
    if (u >= 'a' && u <= 'f') {
        return u - 'a' + 10;
    }
    if (u >= 'A' && u <= 'F') {
        return u - 'A' + 10;
    }
    return -1;
}

TalvoProtocolException invalidUuidString()
{
    return TalvoProtocolException(QStringLiteral("Invalid UUID string."), TalvoProtocolException::protocolViolation);
}

} // namespace

QByteArray TlvValue::uint8(quint8 value)
{
    return QByteArray(1, char(value));
}

QByteArray TlvValue::uint16(quint64 value)
{
    return bigEndian<quint16>(quint16(value));
}

QByteArray TlvValue::uint32(quint64 value)
{
    return bigEndian<quint32>(quint32(value));
}

QByteArray TlvValue::uint64(quint64 value)
{
    return bigEndian<quint64>(value);
}

QByteArray TlvValue::id(qint64 value)
{
    return uint64(quint64(value));
}

QByteArray TlvValue::int64(qint64 value)
{
    return bigEndian<qint64>(value);
}

QByteArray TlvValue::flag(bool value)
{
    return uint8(value ? 1 : 0);
}

QByteArray TlvValue::time(const QDateTime &value)
{
    return int64(value.toMSecsSinceEpoch());
}

QByteArray TlvValue::string(const QString &value)
{
    return value.toUtf8();
}

quint8 TlvValue::readUint8(QByteArrayView value)
{
    return *expectWidth(value, 1, "8-bit");
}

quint16 TlvValue::readUint16(QByteArrayView value)
{
    return qFromBigEndian<quint16>(expectWidth(value, 2, "16-bit"));
}

quint32 TlvValue::readUint32(QByteArrayView value)
{
    return qFromBigEndian<quint32>(expectWidth(value, 4, "32-bit"));
}

qint64 TlvValue::readUint64(QByteArrayView value)
{
    return qint64(qFromBigEndian<quint64>(expectWidth(value, 8, "64-bit")));
}

qint64 TlvValue::readInt64(QByteArrayView value)
{
    return qFromBigEndian<qint64>(expectWidth(value, 8, "64-bit"));
}

bool TlvValue::readFlag(QByteArrayView value)
{
    return *expectWidth(value, 1, "flag") == 1;
}

QDateTime TlvValue::readTime(QByteArrayView value)
{
    // Times are kept within 100,000,000 days of the epoch, where every date operation is exact.
    constexpr qint64 limit = 8'640'000'000'000'000;
    const qint64 ms = qFromBigEndian<qint64>(expectWidth(value, 8, "time"));
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    if (ms < -limit || ms > limit || !time.isValid()) {
        throw TalvoProtocolException(QStringLiteral("Malformed time value: %1 ms is out of range.").arg(ms),
                                     TalvoProtocolException::protocolViolation);
    }
    return time;
}

QString TlvValue::readString(QByteArrayView value)
{
    // The decoder replaces malformed sequences with U+FFFD and never fails.
    return QString::fromUtf8(value);
}

QByteArray TlvValue::readBytes(QByteArrayView value)
{
    return value.toByteArray();
}

QByteArray TlvValue::uuidToBytes(const QString &text)
{
    QString hex = text;
    hex.remove(QLatin1Char('-'));
    if (hex.size() != 32) {
        throw invalidUuidString();
    }
    QByteArray out(16, Qt::Uninitialized);
    for (int i = 0; i < 16; ++i) {
        const int high = hexDigit(hex.at(2 * i));
        const int low = hexDigit(hex.at(2 * i + 1));
        if (high < 0 || low < 0) {
            throw invalidUuidString();
        }
        out[i] = char(high * 16 + low);
    }
    return out;
}

QString TlvValue::bytesToUuid(QByteArrayView value)
{
    if (value.size() != 16) {
        throw TalvoProtocolException(QStringLiteral("Server returned an invalid UUID payload."),
                                     TalvoProtocolException::protocolViolation);
    }
    const QString hex = QString::fromLatin1(value.toByteArray().toHex());
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-')
        + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
}

QByteArray TlvValue::encodeEmbeddedList(const QList<QByteArray> &items)
{
    qsizetype total = 0;
    for (const auto &item : items) {
        total += 4 + item.size();
    }
    QByteArray out(total, Qt::Uninitialized);
    char *at = out.data();
    for (const auto &item : items) {
        qToBigEndian<quint32>(quint32(item.size()), at);
        if (!item.isEmpty()) {
            memcpy(at + 4, item.constData(), size_t(item.size()));
        }
        at += 4 + item.size();
    }
    return out;
}

QList<QByteArrayView> TlvValue::parseEmbeddedList(QByteArrayView value)
{
    QList<QByteArrayView> items;
    const auto *bytes = reinterpret_cast<const uchar *>(value.data());
    const quint64 size = quint64(value.size());
    quint64 offset = 0;
    while (size - offset >= 4) {
        const quint32 length = qFromBigEndian<quint32>(bytes + offset);
        if (offset + 4 + length > size) {
            break; // a cut-off last item is dropped
        }
        items.append(QByteArrayView(value.data() + offset + 4, qsizetype(length)));
        offset += 4 + length;
    }
    return items;
}

QByteArray TlvValue::encodeUint64List(const QList<qint64> &values)
{
    QByteArray out(values.size() * 8, Qt::Uninitialized);
    for (qsizetype i = 0; i < values.size(); ++i) {
        qToBigEndian<quint64>(quint64(values[i]), out.data() + i * 8);
    }
    return out;
}

QList<qint64> TlvValue::parseUint64List(QByteArrayView value)
{
    if (value.size() % 8 != 0) {
        throw TalvoProtocolException(QStringLiteral("Server returned an invalid uint64 list payload."),
                                     TalvoProtocolException::protocolViolation);
    }
    QList<qint64> values;
    values.reserve(value.size() / 8);
    const auto *bytes = reinterpret_cast<const uchar *>(value.data());
    for (qsizetype at = 0; at < value.size(); at += 8) {
        values.append(qint64(qFromBigEndian<quint64>(bytes + at)));
    }
    return values;
}
