#include "support/SeededRandom.h"

#include "crypto/Sha256.h"

#include <QtEndian>

#include <cstring>

SeededRandom::SeededRandom(QByteArray seed)
    : _seed(std::move(seed))
{
}

void SeededRandom::fill(unsigned char *out, std::size_t size)
{
    while (size > 0) {
        if (_pool.isEmpty()) {
            QByteArray block = _seed;
            block.resize(_seed.size() + 8);
            qToBigEndian<quint64>(_counter++, block.data() + _seed.size());
            _pool = Sha256::hash(block);
        }
        const std::size_t take = qMin<std::size_t>(size, static_cast<std::size_t>(_pool.size()));
        std::memcpy(out, _pool.constData(), take);
        _pool.remove(0, static_cast<qsizetype>(take));
        out += take;
        size -= take;
    }
}
