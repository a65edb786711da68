#pragma once

#include "calls/rtc/LocalMediaStream.h"
#include "calls/rtc/MediaConstraints.h"
#include "calls/rtc/RtcMediaKind.h"

#include <QCoroTask>

#include <memory>

typedef struct _GstElement GstElement;

// Captures the local stream of a call: the default microphone and the first camera. Tests and
// benchmarks derive from it to capture test signals instead. A missing device fails with a text
// containing "device not found", a refused one with "permission denied", each naming the device
// ("microphone (audio)", "camera (video)").
class MediaSourceFactory
{
public:
    virtual ~MediaSourceFactory() = default;

    // Throws RtcException as above.
    QCoro::Task<std::shared_ptr<LocalMediaStream>> capture(MediaConstraints constraints);

protected:
    // A new source element for the kind; throws RtcException when there is no such device.
    virtual GstElement *_createSource(RtcMediaKind kind);
    // The raw format the video track is encoded in.
    virtual LocalMediaStream::VideoFormat _videoFormat(const MediaConstraints::Video &constraints);
    // Whether the constraints' noise suppression and gain control are applied to the source.
    virtual bool _appliesAudioProcessing() const { return true; }
    // Whether the constraints' echo cancellation is.
    virtual bool _appliesEchoCancellation() const { return true; }
};
