#pragma once

#include "calls/rtc/RtcMediaStream.h"
#include "calls/rtc/VideoFrameSource.h"
#include "calls/rtc/VideoRenderer.h"

#include <benchmark/benchmark.h>

#include <gst/gst.h>
#include <gst/video/video.h>

#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <sys/resource.h>

// What this process spends on video it receives: CPU time and minor page faults per second over a
// window, beside the frames it showed. Decoded frames reach a video sink that reads them, as the
// screen's does.
namespace ReceivingCost {

constexpr int heldSeconds = 20;

struct Usage
{
    double cpuSeconds = 0;
    long minorFaults = 0;
    gint64 atUs = 0;

    static Usage now()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_minflt, g_get_monotonic_time()};
    }
};

// A sink that reads every frame it gets, as drawing it would.
class ReadingSink
{
public:
    ReadingSink()
    {
        QObject::connect(&_sink, &QVideoSink::videoFrameChanged, [this](QVideoFrame frame) {
            if (frame.map(QVideoFrame::ReadOnly)) {
                _checksum += frame.bits(0)[frame.mappedBytes(0) / 2];
                frame.unmap();
                _frames.fetch_add(1);
            }
        });
    }
    QVideoSink *sink() { return &_sink; }
    int frames() const { return _frames.load(); }

private:
    QVideoSink _sink;
    std::atomic<int> _frames{0};
    unsigned _checksum = 0;
};

// Runs the event loop for the window and sets the counters: cpuPercent (of one core),
// minorFaultsPerSecond and fps (frames the sink got).
inline void measure(benchmark::State &state, const ReadingSink &shown)
{
    const Usage start = Usage::now();
    const int framesBefore = shown.frames();
    QTest::qWait(heldSeconds * 1000);
    const Usage end = Usage::now();
    const double seconds = double(end.atUs - start.atUs) / 1e6;
    state.SetIterationTime(seconds);
    state.counters["cpuPercent"] = (end.cpuSeconds - start.cpuSeconds) / seconds * 100;
    state.counters["minorFaultsPerSecond"] = double(end.minorFaults - start.minorFaults) / seconds;
    state.counters["fps"] = double(shown.frames() - framesBefore) / seconds;
}

// The frame source alone: RGBA samples of the size handed to a track's frame source at the rate,
// from a thread of their own as a decoder's streaming thread does, shown through a renderer.
inline void frameSourceAlone(benchmark::State &state, int width, int height, int frameRate)
{
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_RGBA, guint(width), guint(height));
    GstCaps *caps = gst_video_info_to_caps(&info);
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, info.size, nullptr);
    gst_buffer_memset(buffer, 0, 0x80, info.size);
    GstSample *sample = gst_sample_new(buffer, caps, nullptr, nullptr);
    gst_buffer_unref(buffer);
    gst_caps_unref(caps);

    auto frames = std::make_shared<VideoFrameSource>();
    auto stream = std::make_shared<RtcMediaStream>(QStringLiteral("alone"));
    stream->addTrack(std::make_shared<RtcMediaTrack>(QStringLiteral("alone-video"), RtcMediaKind::video, frames));
    ReadingSink shown;
    VideoRenderer renderer;
    renderer.setVideoSink(shown.sink());
    renderer.setSource(stream);

    std::atomic<bool> running{true};
    std::thread feeder([&] {
        const auto period = std::chrono::microseconds(1000000 / frameRate);
        auto next = std::chrono::steady_clock::now();
        while (running.load()) {
            frames->deliverSample(sample);
            next += period;
            std::this_thread::sleep_until(next);
        }
    });
    QTest::qWait(2000);
    for (auto _ : state) {
        measure(state, shown);
    }
    running = false;
    feeder.join();
    renderer.setSource(nullptr);
    gst_sample_unref(sample);
}

} // namespace ReceivingCost
