#include "calls/rtc/PipelineTeardown.h"

#include "calls/rtc/IceAgentClose.h"
#include "calls/rtc/OffLoopWork.h"
#include "platform/Log.h"

#include <gst/gst.h>

#include <algorithm>

namespace {

// Event loop thread only.
int inFlight = 0;

// Of a teardown's time, what its ICE agents may take to give their TURN allocations back: a server
// that answers does so within a round trip.
constexpr std::chrono::milliseconds iceReleaseLimit{1000};

} // namespace

int pipelineTeardownsInFlight()
{
    return inFlight;
}

QCoro::Task<bool> tearDownPipeline(GstElement *pipeline, QString what, std::chrono::milliseconds limit)
{
    if (!pipeline) {
        co_return true;
    }
    ++inFlight;
    const std::chrono::milliseconds releaseLimit = std::min(iceReleaseLimit, limit / 2);
    const std::function<bool()> stop = [pipeline, releaseLimit] {
        IceAgentClose::releaseAll(pipeline, releaseLimit);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        return true;
    };
    const auto stopped = co_await runOffEventLoop(stop, limit);
    --inFlight;
    if (!stopped) {
        qCWarning(logCall).noquote() << logLine(
            QStringLiteral("pipelineTeardown timedOut"),
            {{QStringLiteral("what"), what}, {QStringLiteral("ms"), qint64(limit.count())}});
    }
    co_return stopped.has_value();
}
