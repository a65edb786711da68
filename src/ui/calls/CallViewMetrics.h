#pragma once

// The measures of the full-screen call view for the room it has: compact below 760 logical pixels
// of height.
struct CallViewMetrics
{
    static constexpr double compactBelowHeight = 760;

    bool compact = false;
    int secondaryLines = 6;
    double heroSize = 0;
    double stageWidth = 0;
    double answerButtonHeight = 62;

    static CallViewMetrics forSize(double width, double height);

    friend bool operator==(const CallViewMetrics &, const CallViewMetrics &) = default;
};
