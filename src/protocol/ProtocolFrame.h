#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// One frame of the server protocol. On the wire: a 4-byte big-endian length counting what follows
// (type, flags, payload), the type byte, the flags byte and the payload of tagged fields.
struct ProtocolFrame
{
    quint8 type = 0;
    quint8 flags = 0;
    QByteArray payload;

    static constexpr quint32 minLength = 2;
    static constexpr quint32 maxLength = 32'766;
    static constexpr qsizetype maxPayload = maxLength - 2;

    // The wire form of a frame with flags 0. Throws TalvoProtocolException
    // "Client attempted to send an oversized frame." (code 8) for a payload above maxPayload.
    static QByteArray encode(quint8 type, QByteArrayView payload);

    friend bool operator==(const ProtocolFrame &, const ProtocolFrame &) = default;
};
