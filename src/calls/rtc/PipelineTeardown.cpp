#include "calls/rtc/PipelineTeardown.h"

#include "calls/rtc/OffLoopWork.h"
#include "platform/Log.h"

#include <gst/gst.h>

namespace {

// Event loop thread only.
int inFlight = 0;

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
