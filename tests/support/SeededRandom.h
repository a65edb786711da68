#pragma once

#include "crypto/RandomSource.h"

#include <QByteArray>

// A repeatable stand-in for the secure source: the stream SHA-256(seed || counter), so tests can
// pin every key and nonce that ends up on the wire.
class SeededRandom : public RandomSource
{
public:
    explicit SeededRandom(QByteArray seed);

    void fill(unsigned char *out, std::size_t size) override;

private:
    QByteArray _seed;
    QByteArray _pool;
    quint64 _counter = 0;
};
