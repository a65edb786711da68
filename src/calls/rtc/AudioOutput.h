#pragma once

#include <memory>

typedef struct _GstElement GstElement;

// Where a call's received audio plays: the system's output by default. Tests and benchmarks give
// their own to listen to what arrives.
class AudioOutput
{
public:
    virtual ~AudioOutput() = default;

    // A new sink element for one received audio track (raw audio in any format); called on
    // GStreamer's threads.
    virtual GstElement *createSink() = 0;

    // The system output; a silent sink, reported in one log line, when the system has none.
    static std::shared_ptr<AudioOutput> system();
};
