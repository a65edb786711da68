#include "calls/rtc/PipelineTeardown.h"

#include "calls/rtc/IceAgentClose.h"
#include "calls/rtc/OffLoopWork.h"
#include "platform/Log.h"

#include <gst/gst.h>

namespace {

// Event loop thread only.
int inFlight = 0;

// What a teardown's ICE agents may take to give their TURN allocations back, on top of the time the
// pipeline has to stop: a server that answers does so within a round trip, and one that is gone
// must not eat into the stop (which is then slow already).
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
    const std::function<bool()> stop = [pipeline] {
        IceAgentClose::releaseAll(pipeline, iceReleaseLimit);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        return true;
    };
    const auto stopped = co_await runOffEventLoop(stop, limit + iceReleaseLimit);
    --inFlight;
    if (!stopped) {
        qCWarning(logCall).noquote() << logLine(
            QStringLiteral("pipelineTeardown timedOut"),
            {{QStringLiteral("what"), what}, {QStringLiteral("ms"), qint64((limit + iceReleaseLimit).count())}});
    }
    co_return stopped.has_value();
}
