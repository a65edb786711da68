#include "protocol/PrekeyMessages.h"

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

FetchedPrekeyBundle FetchedPrekeyBundle::fromTlv(const TlvMap &fields)
{
    FetchedPrekeyBundle b;
    b.deviceId = fields.required(2, TlvValue::bytesToUuid);
    b.identityPublicKey = fields.required(3, TlvValue::readBytes);
    b.identityAgreementPublicKey = fields.required(10, TlvValue::readBytes);
    b.signedPrekeyPublic = fields.required(4, TlvValue::readBytes);
    b.signedPrekeySignature = fields.required(5, TlvValue::readBytes);
    b.signedPrekeyId = fields.required(6, TlvValue::readUint32);
    b.oneTimePrekeyId = fields.optional(7, TlvValue::readUint32);
    b.oneTimePrekeyPublic = fields.optional(8, TlvValue::readBytes);
    fields.required(9, TlvValue::readUint32); // the server's remaining stock: checked, not kept
    return b;
}
