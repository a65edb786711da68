#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

struct LocalE2eIdentity;
struct StoredRatchetSession;

// The small record that travels beside every encrypted message: the key-agreement fields while
// the sender is the device that opened the session, and always its current ratchet key and the
// length of its previous sending chain.
struct E2eSessionHeader
{
    static constexpr quint8 version = 2;

    std::optional<QByteArray> ephemeralPublicKey;         // tag 1
    std::optional<quint32> signedPrekeyId;                // tag 2, read and not used
    std::optional<quint32> oneTimePrekeyId;               // tag 3
    std::optional<QByteArray> identityAgreementPublicKey; // tag 4
    std::optional<QByteArray> identityPublicKey;          // tag 5
    std::optional<quint8> headerVersion;                  // tag 6, read and not used
    std::optional<QByteArray> ratchetPublicKey;           // tag 7
    quint32 previousCounter = 0;                          // tag 8

    // The header for the next message on the session, as this device sends it.
    static QByteArray build(const LocalE2eIdentity &identity, const StoredRatchetSession &session);
    static E2eSessionHeader parse(QByteArrayView bytes);

    // A responder can open a session from this header only with tags 1, 4 and 5.
    bool carriesKeyAgreement() const;
    void requireKeyAgreement() const;

    friend bool operator==(const E2eSessionHeader &, const E2eSessionHeader &) = default;
};
