#pragma once

#include "protocol/TlvMap.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Reads the tagged-field records that another device encrypted (the message plaintext, the
// session header) with the protocol's own codec. A malformed record there is the peer's fault,
// not the server's, so every failure is a FormatException rather than a protocol violation.
class E2eTlv
{
public:
    // The map reads the bytes in place: the caller keeps them alive while it uses the map.
    static TlvMap decode(QByteArrayView payload);

    static std::optional<quint8> readUint8(const TlvMap &fields, quint16 tag);
    static std::optional<quint32> readUint32(const TlvMap &fields, quint16 tag);
    static std::optional<qint64> readInt64(const TlvMap &fields, quint16 tag);
    static std::optional<QByteArray> readBytes(const TlvMap &fields, quint16 tag);
    // Malformed UTF-8 becomes U+FFFD rather than failing.
    static std::optional<QString> readString(const TlvMap &fields, quint16 tag);
};
