#include "support/RecordingScreenSource.h"

QCoro::Task<RdScreenCapture> RecordingScreenSource::capture(RdScreen screen)
{
    const RdScreenCapture capture = co_await _source->capture(screen);
    _last = capture.stream;
    co_return capture;
}
