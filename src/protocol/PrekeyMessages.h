#pragma once

#include "protocol/TlvMap.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The public key material the server hands out for one device, to open a session with it.
struct FetchedPrekeyBundle
{
    QString deviceId;
    QByteArray identityPublicKey;
    QByteArray identityAgreementPublicKey;
    QByteArray signedPrekeyPublic;
    QByteArray signedPrekeySignature;
    quint32 signedPrekeyId = 0;
    std::optional<quint32> oneTimePrekeyId;
    std::optional<QByteArray> oneTimePrekeyPublic;

    // The bundle of a prekey fetch reply.
    static FetchedPrekeyBundle fromTlv(const TlvMap &fields);

    friend bool operator==(const FetchedPrekeyBundle &, const FetchedPrekeyBundle &) = default;
};
