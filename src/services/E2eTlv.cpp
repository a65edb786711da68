#include "services/E2eTlv.h"

#include "platform/FormatException.h"

#include <QString>
#include <QtEndian>

namespace {

const QByteArray *valueOf(const QMap<quint16, QByteArray> &fields, quint16 tag, qsizetype width)
{
    const auto it = fields.constFind(tag);
    if (it == fields.constEnd())
        return nullptr;
    if (it->size() < width)
        throw FormatException(QStringLiteral("Field %1 is shorter than %2 bytes.").arg(tag).arg(width));
    return &*it;
}

} // namespace

QByteArray E2eTlv::encode(const QList<Field> &fields)
{
    qsizetype total = 0;
    for (const Field &field : fields)
        total += 6 + field.second.size();
    QByteArray out(total, Qt::Uninitialized);
    char *at = out.data();
    for (const Field &field : fields) {
        qToBigEndian<quint16>(field.first, at);
        qToBigEndian<quint32>(static_cast<quint32>(field.second.size()), at + 2);
        std::copy(field.second.cbegin(), field.second.cend(), at + 6);
        at += 6 + field.second.size();
    }
    return out;
}

QMap<quint16, QByteArray> E2eTlv::decode(QByteArrayView payload)
{
    QMap<quint16, QByteArray> fields;
    qsizetype offset = 0;
    while (offset < payload.size()) {
        if (payload.size() - offset < 6)
            throw FormatException(QStringLiteral("Truncated TLV header"));
        const quint16 tag = qFromBigEndian<quint16>(payload.data() + offset);
        const quint32 length = qFromBigEndian<quint32>(payload.data() + offset + 2);
        if (static_cast<quint64>(length) > static_cast<quint64>(payload.size() - offset - 6))
            throw FormatException(QStringLiteral("TLV value exceeds payload bounds"));
        if (fields.contains(tag))
            throw FormatException(QStringLiteral("Duplicate TLV tag: %1").arg(tag));
        fields.insert(tag, payload.sliced(offset + 6, length).toByteArray());
        offset += 6 + static_cast<qsizetype>(length);
    }
    return fields;
}

QByteArray E2eTlv::uint32(quint32 value)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(value, out.data());
    return out;
}

QByteArray E2eTlv::uint64(quint64 value)
{
    QByteArray out(8, Qt::Uninitialized);
    qToBigEndian(value, out.data());
    return out;
}

std::optional<quint8> E2eTlv::readUint8(const QMap<quint16, QByteArray> &fields, quint16 tag)
{
    const QByteArray *value = valueOf(fields, tag, 1);
    return value ? std::optional<quint8>(static_cast<quint8>(value->at(0))) : std::nullopt;
}

std::optional<quint32> E2eTlv::readUint32(const QMap<quint16, QByteArray> &fields, quint16 tag)
{
    const QByteArray *value = valueOf(fields, tag, 4);
    return value ? std::optional<quint32>(qFromBigEndian<quint32>(value->constData())) : std::nullopt;
}

std::optional<qint64> E2eTlv::readInt64(const QMap<quint16, QByteArray> &fields, quint16 tag)
{
    const QByteArray *value = valueOf(fields, tag, 8);
    return value ? std::optional<qint64>(qFromBigEndian<qint64>(value->constData())) : std::nullopt;
}

std::optional<QByteArray> E2eTlv::readBytes(const QMap<quint16, QByteArray> &fields, quint16 tag)
{
    const QByteArray *value = valueOf(fields, tag, 0);
    return value ? std::optional<QByteArray>(*value) : std::nullopt;
}

std::optional<QString> E2eTlv::readString(const QMap<quint16, QByteArray> &fields, quint16 tag)
{
    const QByteArray *value = valueOf(fields, tag, 0);
    return value ? std::optional<QString>(QString::fromUtf8(*value)) : std::nullopt;
}
