#include "ui/widgets/NameHash.h"

int NameHash::bucket(QStringView name, int bucketCount)
{
    Q_ASSERT(bucketCount > 0);
    // Unsigned arithmetic wraps exactly like the two's complement signed form without being undefined.
    quint64 h = 0;
    for (const QChar unit : name) {
        h = h * 31u + unit.unicode();
    }
    const bool negative = (h >> 63) != 0;
    const quint64 magnitude = negative ? (~h + 1u) : h; // |INT64_MIN| stays 2^63, which is what we want
    return static_cast<int>(magnitude % static_cast<quint64>(bucketCount));
}
