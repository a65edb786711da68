#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QPair>

#include <optional>

// The tagged-field records of the encrypted payloads (2-byte tag, 4-byte length, value, all
// big-endian), with readers that refuse values shorter than their width: these bytes come from
// peers.
class E2eTlv
{
public:
    using Field = QPair<quint16, QByteArray>;

    static QByteArray encode(const QList<Field> &fields);
    // Fails with a FormatException on a truncated record, a value beyond the payload or a
    // repeated tag.
    static QMap<quint16, QByteArray> decode(QByteArrayView payload);

    static QByteArray uint32(quint32 value);
    static QByteArray uint64(quint64 value);

    static std::optional<quint8> readUint8(const QMap<quint16, QByteArray> &fields, quint16 tag);
    static std::optional<quint32> readUint32(const QMap<quint16, QByteArray> &fields, quint16 tag);
    static std::optional<qint64> readInt64(const QMap<quint16, QByteArray> &fields, quint16 tag);
    static std::optional<QByteArray> readBytes(const QMap<quint16, QByteArray> &fields, quint16 tag);
    // Malformed UTF-8 becomes U+FFFD rather than failing.
    static std::optional<QString> readString(const QMap<quint16, QByteArray> &fields, quint16 tag);
};
