#pragma once

#include "protocol/TlvMap.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// One public one-time prekey as it is published to the server.
struct E2eOneTimePrekey
{
    quint32 id = 0;
    QByteArray publicKey;

    // The item payload: the id and the public key.
    QByteArray toTlv() const;
    // The embedded list of items in list order.
    static QByteArray encodeList(const QList<E2eOneTimePrekey> &prekeys);

    friend bool operator==(const E2eOneTimePrekey &, const E2eOneTimePrekey &) = default;
};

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

// The server accepted a prekey upload; its reply carries nothing the program uses.
struct UploadPrekeysResult
{
    friend bool operator==(const UploadPrekeysResult &, const UploadPrekeysResult &) = default;
};
