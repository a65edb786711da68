#pragma once

#include "crypto/SecretBytes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The ratchet state shared with one other device. A value: every step builds a new one, and the
// key store replaces the whole row.
struct StoredRatchetSession
{
    QString peerDeviceId;
    QString peerUserUin;
    QByteArray peerIdentityKey;
    SecretBytes rootKey;
    std::optional<SecretBytes> sendingChainKey;
    std::optional<SecretBytes> receivingChainKey;
    quint32 sendingCounter = 0;
    quint32 receivingCounter = 0;
    quint32 previousCounter = 0;
    bool needsSendingRatchet = false;
    bool pendingInitialMessage = false;
    std::optional<QByteArray> initiatorEphemeralPublicKey;
    std::optional<quint32> peerSignedPrekeyId;
    std::optional<quint32> peerOneTimePrekeyId;
    std::optional<QByteArray> localRatchetPublicKey;
    std::optional<SecretBytes> localRatchetPrivateKey;
    std::optional<QByteArray> remoteRatchetPublicKey;
    QDateTime createdAt;
    QDateTime updatedAt;

    // Holds all three ratchet keys; a session without them predates the ratchet (legacy) and
    // only decrypts.
    bool isRatcheting() const { return localRatchetPublicKey && localRatchetPrivateKey && remoteRatchetPublicKey; }

    friend bool operator==(const StoredRatchetSession &, const StoredRatchetSession &) = default;
};
