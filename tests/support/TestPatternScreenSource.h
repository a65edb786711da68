#pragma once

#include "remote/RdScreenSource.h"

// One screen of 640x360 showing GStreamer's moving test pattern: a host for tests that need no
// display.
class TestPatternScreenSource : public RdScreenSource
{
public:
    QList<RdScreen> screens() override;
    QCoro::Task<RdScreenCapture> capture(RdScreen screen) override;
};
