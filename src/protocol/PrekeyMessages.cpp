#include "protocol/PrekeyMessages.h"

#include "protocol/TlvValue.h"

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
