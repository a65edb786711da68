#include "protocol/TlvCodec.h"

#include <QtEndian>

QByteArray tlvEncode(const QList<TlvField> &fields)
{
    qsizetype total = 0;
    for (const auto &field : fields) {
        total += 6 + field.value.size();
    }
    QByteArray out(total, Qt::Uninitialized);
    char *at = out.data();
    for (const auto &field : fields) {
        qToBigEndian<quint16>(field.tag, at);
        qToBigEndian<quint32>(quint32(field.value.size()), at + 2);
        if (!field.value.isEmpty()) {
            memcpy(at + 6, field.value.constData(), size_t(field.value.size()));
        }
        at += 6 + field.value.size();
    }
    return out;
}

TlvMap tlvDecode(const QByteArray &payload)
{
    return TlvMap::_decode(payload, 0, payload.size());
}
