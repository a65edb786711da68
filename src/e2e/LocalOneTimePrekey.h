#pragma once

#include "crypto/SecretBytes.h"

#include <QByteArray>
#include <QDateTime>

// One X25519 one-time prekey of this device; peers consume them to open sessions.
struct LocalOneTimePrekey
{
    quint32 prekeyId = 0;
    QByteArray publicKey;
    SecretBytes privateKey;
    bool uploaded = false;
    bool consumed = false;
    QDateTime createdAt;

    friend bool operator==(const LocalOneTimePrekey &, const LocalOneTimePrekey &) = default;
};
