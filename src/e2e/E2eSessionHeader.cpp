/*
 * Turns the sending session's state into the tagged record that goes with a message, and reads
 * such a record back. Optional session fields decide which tags are written, and parsing leaves an
 * absent tag empty instead of rejecting it. A receiver about to open a session therefore has to
 * call the key agreement check before using those fields.
 */
#include "e2e/E2eSessionHeader.h"

#include "e2e/E2eTlv.h"
#include "e2e/LocalE2eIdentity.h"
#include "e2e/StoredRatchetSession.h"
#include "platform/StateError.h"
#include "protocol/TlvCodec.h"
#include "protocol/TlvValue.h"

QByteArray E2eSessionHeader::build(const LocalE2eIdentity &identity, const StoredRatchetSession &session)
{
    if (!session.localRatchetPublicKey)
        throw StateError(QStringLiteral("Missing local ratchet public key for session header."));
    QList<TlvField> fields;
    if (session.initiatorEphemeralPublicKey)
        fields.append({1, *session.initiatorEphemeralPublicKey});
    if (session.peerSignedPrekeyId)
        fields.append({2, TlvValue::uint32(*session.peerSignedPrekeyId)});
    if (session.peerOneTimePrekeyId)
        fields.append({3, TlvValue::uint32(*session.peerOneTimePrekeyId)});
    // Both identity keys depend on the ephemeral key, so tags 1, 4 and 5 are written together or
    // not at all, which is the set the receiver checks for.
    if (session.initiatorEphemeralPublicKey) {
        fields.append({4, identity.identityAgreementPublicKey});
        fields.append({5, identity.identityPublicKey});
    }
    fields.append({6, TlvValue::uint8(version)});
    fields.append({7, *session.localRatchetPublicKey});
    fields.append({8, TlvValue::uint32(session.previousCounter)});
    return tlvEncode(fields);
}

E2eSessionHeader E2eSessionHeader::parse(QByteArrayView bytes)
{
    const TlvMap fields = E2eTlv::decode(bytes);
    E2eSessionHeader header;
    header.ephemeralPublicKey = E2eTlv::readBytes(fields, 1);
    header.signedPrekeyId = E2eTlv::readUint32(fields, 2);
    header.oneTimePrekeyId = E2eTlv::readUint32(fields, 3);
    header.identityAgreementPublicKey = E2eTlv::readBytes(fields, 4);
    header.identityPublicKey = E2eTlv::readBytes(fields, 5);
    header.headerVersion = E2eTlv::readUint8(fields, 6);
    header.ratchetPublicKey = E2eTlv::readBytes(fields, 7);
    // Unlike the other fields, an absent tag 8 is not kept apart from a sent zero: both give 0.
    header.previousCounter = E2eTlv::readUint32(fields, 8).value_or(0);
    return header;
}

bool E2eSessionHeader::carriesKeyAgreement() const
{
    return ephemeralPublicKey && identityAgreementPublicKey && identityPublicKey;
}

void E2eSessionHeader::requireKeyAgreement() const
{
    if (!carriesKeyAgreement())
        throw StateError(QStringLiteral("Malformed X3DH header."));
}
