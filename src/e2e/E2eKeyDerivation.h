#pragma once

#include "crypto/SecretBytes.h"
#include "e2e/DirectionalChains.h"
#include "e2e/RatchetStep.h"

#include <QByteArrayView>

// Every key the sessions derive: HKDF-SHA-256 with an empty salt, the secret as input key
// material and a fixed label as info. The labels are part of what devices must agree on.
class E2eKeyDerivation
{
public:
    static constexpr QByteArrayView x3dhInfo = "TalvoX3DH";
    static constexpr QByteArrayView initiatorToResponderInfo = "TalvoChainInitiatorToResponder";
    static constexpr QByteArrayView responderToInitiatorInfo = "TalvoChainResponderToInitiator";
    static constexpr QByteArrayView messageKeyLabel = "TalvoMessageKey";
    static constexpr QByteArrayView dhRatchetInfo = "TalvoDhRatchet";

    static SecretBytes deriveStaticKey(QByteArrayView info, const SecretBytes &secret);

    // The root key of a new session from the concatenated agreement values.
    static SecretBytes deriveRootKey(const SecretBytes &agreement);

    static DirectionalChains deriveDirectionalChains(const SecretBytes &rootKey, bool initiator);

    // Keyed by chain key and counter alone: the chain key is not advanced per message.
    static SecretBytes deriveMessageKey(const SecretBytes &chainKey, quint32 counter);

    static RatchetStep deriveDhRatchetStep(const SecretBytes &localPrivateKey, QByteArrayView localPublicKey,
                                           QByteArrayView remotePublicKey, const SecretBytes &rootKey);
};
