#pragma once

#include "e2e/GeneratedIdentityBundle.h"
#include "e2e/GeneratedOneTimePrekeys.h"

#include <QDateTime>
#include <QString>

class RandomSource;

// Makes a device's identity and its one-time prekeys. Every key pair comes from 32 bytes of the
// random source, drawn in a fixed order.
class E2eIdentityGenerator
{
public:
    static constexpr int oneTimePrekeyBatchSize = 100;
    static constexpr quint32 signedPrekeyId = 1;

    // Identity key, then identity agreement key, then signed prekey, then the first batch from id 1.
    static GeneratedIdentityBundle generateIdentity(const QString &deviceId, RandomSource &random,
                                                    const QDateTime &now);

    static GeneratedOneTimePrekeys generateOneTimePrekeys(quint32 firstId, RandomSource &random, const QDateTime &now);
};
