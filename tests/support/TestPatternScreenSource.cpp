#include "support/TestPatternScreenSource.h"

#include "calls/rtc/GstSupport.h"
#include "calls/rtc/LocalMediaStream.h"

#include <gst/gst.h>

QList<RdScreen> TestPatternScreenSource::screens()
{
    return {{QStringLiteral("test-pattern"), QStringLiteral("pattern"), QRect(0, 0, 640, 360), true}};
}

QCoro::Task<RdScreenCapture> TestPatternScreenSource::capture(RdScreen screen)
{
    GstSupport::ensureInitialized();
    GstElement *pattern = GstSupport::makeElement("videotestsrc");
    g_object_set(pattern, "is-live", TRUE, nullptr);
    LocalMediaStream::Sources sources;
    sources.video = pattern;
    sources.videoFormat = {screen.geometry.width(), screen.geometry.height(), 10};
    sources.videoPreview = false;
    auto stream = co_await LocalMediaStream::start(sources);
    co_return RdScreenCapture{stream, screen.geometry.size()};
}
