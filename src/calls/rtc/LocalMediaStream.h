#pragma once

#include "calls/rtc/RtcMediaStream.h"
#include "platform/Subscription.h"

#include <QByteArray>
#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class EchoReference;
typedef struct _GstElement GstElement;
typedef struct _GstBuffer GstBuffer;

// The local capture of a call: microphone and camera with their encoders (Opus, VP8) in a
// pipeline of its own that outlives peer connections. Each track's RTP packets go to whatever
// consumers (the current peer connection) are attached. A disabled audio track sends silence; a
// disabled video track sends nothing. Built and disposed on the event loop's thread; the RTP
// consumers run on GStreamer's threads.
class LocalMediaStream : public RtcMediaStream
{
public:
    struct VideoFormat
    {
        int width = 1280;
        int height = 720;
        int frameRate = 15;
    };

    // The source elements of a capture (either may be absent) and how to treat them.
    struct Sources
    {
        GstElement *audio = nullptr;
        GstElement *video = nullptr;
        VideoFormat videoFormat;
        // Whether the video track carries its frames for a local preview; a shared screen needs none.
        bool videoPreview = true;
        bool noiseSuppression = false;
        bool autoGainControl = false;
        // Subtracts from the microphone what the calls fed into echoReference() played.
        bool echoCancellation = false;
    };

    // Builds the pipeline around the sources (taking them over) and starts it, waiting until each
    // track delivers. Throws RtcException whose text names the device ("microphone (audio)",
    // "camera (video)") with "device not found" or "permission denied" when a source fails.
    static QCoro::Task<std::shared_ptr<LocalMediaStream>> start(Sources sources);

    ~LocalMediaStream() override;

    // RTP caps of the payloaded packets of a kind: what a peer connection negotiates.
    static QByteArray rtpCaps(RtcMediaKind kind);

    // `push` gets a reference to every RTP packet of the kind until the subscription ends; any thread.
    [[nodiscard]] Subscription addRtpConsumer(RtcMediaKind kind, std::function<void(GstBuffer *)> push);
    // Asks the video encoder for a key frame (a new receiver, or a receiver's loss report); any thread.
    void requestKeyFrame();
    // The video encoder's target bit rate in bits per second; none restores the rate the stream
    // started with. Does nothing for a stream without video.
    void setVideoBitrate(std::optional<int> bitsPerSecond);
    // The video encoder's target bit rate now; 0 without video.
    int videoBitrate() const;
    // Where the peer connections feed what they play, for the microphone's echo canceller; none
    // without echo cancellation.
    std::shared_ptr<EchoReference> echoReference() const;
    // Ends every track's capture; the stream sends nothing afterwards.
    void stopTracks();
    // Stops the pipeline with a bounded wait.
    QCoro::Task<> dispose();

    struct Pipeline;

private:
    LocalMediaStream(QString id, std::shared_ptr<Pipeline> pipeline);

    std::shared_ptr<Pipeline> _pipeline;
};
