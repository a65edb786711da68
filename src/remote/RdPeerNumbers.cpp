#include "remote/RdPeerNumbers.h"

#include <cmath>

namespace RdPeerNumbers {

std::optional<qint64> exact(double value, qint64 min, qint64 max)
{
    return std::trunc(value) == value ? truncated(value, min, max) : std::nullopt;
}

std::optional<qint64> truncated(double value, qint64 min, qint64 max)
{
    const auto held = clamped(value, min, max);
    return held && double(*held) == std::trunc(value) ? held : std::nullopt;
}

std::optional<qint64> clamped(double value, qint64 min, qint64 max)
{
    if (std::isnan(value)) {
        return std::nullopt;
    }
    const double whole = std::trunc(value);
    // A bound that a real cannot hold exactly rounds outward or inward; comparing before the cast
    // keeps the cast within range either way.
    if (whole <= double(min)) {
        return min;
    }
    if (whole >= double(max)) {
        return max;
    }
    return qint64(whole);
}

} // namespace RdPeerNumbers
