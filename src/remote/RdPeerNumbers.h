#pragma once

#include <QtGlobal>

#include <optional>

// Whole numbers out of the numbers a peer sends: JSON reads every number as a real, and casting a
// real outside an integer's range is undefined, so each value is checked against its range while
// it is still a real. None for NaN.
namespace RdPeerNumbers {

// The number when it has no fraction and lies within [min, max].
std::optional<qint64> exact(double value, qint64 min, qint64 max);
// The number with its fraction dropped, when that lies within [min, max].
std::optional<qint64> truncated(double value, qint64 min, qint64 max);
// The number with its fraction dropped, held within [min, max].
std::optional<qint64> clamped(double value, qint64 min, qint64 max);

} // namespace RdPeerNumbers
