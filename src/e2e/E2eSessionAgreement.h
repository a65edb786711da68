#pragma once

#include "crypto/SecretBytes.h"
#include "e2e/E2eSessionHeader.h"
#include "e2e/LocalE2eIdentity.h"
#include "e2e/LocalOneTimePrekey.h"
#include "e2e/StoredRatchetSession.h"
#include "protocol/PrekeyMessages.h"

#include <QDateTime>
#include <QString>

#include <optional>

class RandomSource;

// Opens sessions with the X3DH-shaped agreement: three or four X25519 values, concatenated and
// run through one HKDF into the root key, from which both chains follow.
class E2eSessionAgreement
{
public:
    // The bundle's signed prekey must carry the bundle's identity key's signature.
    static bool verifyBundle(const FetchedPrekeyBundle &bundle);

    // The session of the device that opens it, from the peer's bundle (not verified here).
    static StoredRatchetSession createInitiatorRatchetSession(const FetchedPrekeyBundle &bundle,
                                                              const LocalE2eIdentity &identity, const QString &peerUin,
                                                              RandomSource &random, const QDateTime &now);
    // The same with the ephemeral private key drawn beforehand (any 32 random bytes; clamped
    // here), so that the agreement can run away from the source of randomness.
    static StoredRatchetSession createInitiatorRatchetSession(const FetchedPrekeyBundle &bundle,
                                                              const LocalE2eIdentity &identity, const QString &peerUin,
                                                              const SecretBytes &ephemeralSecret, const QDateTime &now);

    // The session of the device that receives the first message, from the header the opener sent.
    // namedPrekey is this device's one-time prekey named by the header's tag 3, when it still
    // has it; the caller marks it consumed.
    static StoredRatchetSession buildInboundSessionFromHeader(const E2eSessionHeader &header,
                                                              const LocalE2eIdentity &identity,
                                                              const QString &senderDeviceId, const QString &senderUin,
                                                              const std::optional<LocalOneTimePrekey> &namedPrekey,
                                                              const QDateTime &now);
};
