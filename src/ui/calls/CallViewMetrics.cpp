/*
 * Derives the sizes of the call view from its width and height.
 */
#include "ui/calls/CallViewMetrics.h"

#include <algorithm>

CallViewMetrics CallViewMetrics::forSize(double width, double height)
{
    CallViewMetrics metrics;
    metrics.compact = height < compactBelowHeight;
    metrics.secondaryLines = metrics.compact ? 4 : 6;
    // Capped share: 300 wide gives 144; 400 by 800 gives 184, not 192.
    metrics.heroSize = std::min(0.48 * width, metrics.compact ? 144.0 : 184.0);
    metrics.stageWidth = std::min(width - 40, metrics.compact ? 330.0 : 420.0);
    metrics.answerButtonHeight = metrics.compact ? 56 : 62;
    return metrics;
}
