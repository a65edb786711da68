#pragma once

#include "protocol/PrekeyMessages.h"

#include <QByteArray>
#include <QList>

// The public key material of this device that one upload publishes: the identity keys, the
// signed prekey with its signature and a batch of one-time prekeys in id order.
struct E2ePrekeyUpload
{
    QByteArray identityAgreementPublicKey;
    QByteArray identityPublicKey;
    QList<E2eOneTimePrekey> oneTimePrekeys;
    QByteArray signedPrekeyPublic;
    quint32 signedPrekeyId = 0;
    QByteArray signedPrekeySignature;

    friend bool operator==(const E2ePrekeyUpload &, const E2ePrekeyUpload &) = default;
};
