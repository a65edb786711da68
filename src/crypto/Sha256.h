#pragma once

#include <QByteArray>
#include <QByteArrayView>

// SHA-256 (FIPS 180-4); the 32-byte digest.
class Sha256
{
public:
    static constexpr int digestSize = 32;

    static QByteArray hash(QByteArrayView data);
};
