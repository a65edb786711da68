#pragma once

#include <QString>

#include <optional>

// The rules of the history's viewport, measured in logical pixels from the newest end (0 is the
// bottom of a list drawn from its newest end).
namespace HistoryViewport {

inline constexpr double nearBottom = 150;
inline constexpr double olderPageMargin = 24;
inline constexpr double tolerance = 0.5;
inline constexpr int settleAttempts = 4;
inline constexpr int settleAttemptsKeyboardOpen = 6;
inline constexpr int scrollToMessageMs = 240;
inline constexpr double scrollToMessageFraction = 0.18;
inline constexpr int highlightMs = 2000;

// Whether the list follows its newest end at that distance from it.
inline bool followsNewest(std::optional<double> distanceFromNewest)
{
    return !distanceFromNewest || *distanceFromNewest < nearBottom;
}

// Whether an older page is due at that distance from the oldest end.
inline bool wantsOlderPage(double distanceFromOldest) { return distanceFromOldest <= olderPageMargin; }

// The jump button's badge: empty below 1, the number up to 99, "99+" from 100.
inline QString unreadLabel(int unread)
{
    return unread < 1 ? QString() : unread > 99 ? QStringLiteral("99+") : QString::number(unread);
}

// Settle attempts after the history area's height changed, or none when it changed too little.
inline std::optional<int> settleAfterResize(double oldHeight, double newHeight)
{
    if (oldHeight - newHeight < tolerance && newHeight - oldHeight < tolerance) {
        return std::nullopt;
    }
    return newHeight < oldHeight ? settleAttemptsKeyboardOpen : settleAttempts;
}

} // namespace HistoryViewport
