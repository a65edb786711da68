#pragma once

#include "crypto/SecretBytes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// This device's end-to-end identity: its Ed25519 identity key, X25519 identity agreement key and
// X25519 signed prekey. Private keys are the Ed25519 seed and clamped X25519 scalars.
struct LocalE2eIdentity
{
    QString deviceId;
    QByteArray identityPublicKey;
    SecretBytes identityPrivateKey;
    QByteArray identityAgreementPublicKey;
    SecretBytes identityAgreementPrivateKey;
    QByteArray signedPrekeyPublic;
    SecretBytes signedPrekeyPrivate;
    QByteArray signedPrekeySignature;
    quint32 signedPrekeyId = 0;
    quint32 nextOneTimePrekeyId = 0;
    QDateTime updatedAt;

    friend bool operator==(const LocalE2eIdentity &, const LocalE2eIdentity &) = default;
};
