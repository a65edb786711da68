#include "protocol/E2eOneTimePrekey.h"

#include "protocol/TlvCodec.h"
#include "protocol/TlvValue.h"

QByteArray E2eOneTimePrekey::toTlv() const
{
    return tlvEncode({{1, TlvValue::uint32(id)}, {2, publicKey}});
}

QByteArray E2eOneTimePrekey::encodeList(const QList<E2eOneTimePrekey> &prekeys)
{
    QList<QByteArray> items;
    items.reserve(prekeys.size());
    for (const auto &prekey : prekeys) {
        items.append(prekey.toTlv());
    }
    return TlvValue::encodeEmbeddedList(items);
}
