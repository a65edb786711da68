/*
 * Works out the average speed and the time left of a file copy from its offset and start time.
 */
#include "remote/RdFileTransferSnapshot.h"

#include <cmath>

std::optional<double> RdFileTransferSnapshot::bytesPerSecond(qint64 nowMs) const
{
    if (!startedAtMs || offset <= 0) {
        return std::nullopt;
    }
    const qint64 elapsedMs = nowMs - *startedAtMs;
    if (elapsedMs <= 0) {
        return std::nullopt;
    }
    return double(offset) / (double(elapsedMs) / 1000.0);
}

std::optional<std::chrono::milliseconds> RdFileTransferSnapshot::eta(qint64 nowMs) const
{
    const auto rate = bytesPerSecond(nowMs);
    if (!rate || *rate <= 0 || offset >= size) {
        return std::nullopt;
    }
    // With 1000 of 3000 bytes after 500 ms the rate is 2000, leaving 1000 ms.
    return std::chrono::milliseconds(qint64(std::llround(double(size - offset) / *rate * 1000.0)));
}
