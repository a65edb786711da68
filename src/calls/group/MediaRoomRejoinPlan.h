#pragma once

#include <array>
#include <chrono>
#include <optional>

// When a room client that lost its room tries fresh joins: at most five, the first at once and each
// further one a second longer after the one before ended, all within about 15 s of the loss; each
// attempt may take what is left of the 15 s.
namespace MediaRoomRejoinPlan {

inline constexpr std::chrono::milliseconds window{15000};
inline constexpr std::array<std::chrono::milliseconds, 5> pauses{
    std::chrono::milliseconds(0), std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
    std::chrono::milliseconds(3000), std::chrono::milliseconds(4000)};

// The pause before attempt `attempt` (from 0), `elapsed` after the loss; none when no attempt is left.
inline std::optional<std::chrono::milliseconds> pauseBefore(int attempt, std::chrono::milliseconds elapsed)
{
    if (attempt < 0 || attempt >= int(pauses.size()) || elapsed + pauses[size_t(attempt)] >= window) {
        return std::nullopt;
    }
    return pauses[size_t(attempt)];
}

} // namespace MediaRoomRejoinPlan
