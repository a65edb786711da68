#include "protocol/ProtocolFrame.h"

#include "protocol/TalvoProtocolException.h"

#include <QtEndian>

QByteArray ProtocolFrame::encode(quint8 type, QByteArrayView payload)
{
    if (payload.size() > maxPayload) {
        throw TalvoProtocolException(QStringLiteral("Client attempted to send an oversized frame."),
                                     TalvoProtocolException::protocolViolation);
    }
    QByteArray out(6 + payload.size(), Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size() + 2), out.data());
    out[4] = char(type);
    out[5] = 0;
    if (!payload.isEmpty()) {
        memcpy(out.data() + 6, payload.data(), size_t(payload.size()));
    }
    return out;
}
