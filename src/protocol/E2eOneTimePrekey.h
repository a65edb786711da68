#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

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
