#pragma once

#include <memory>

class RtcPeerConnection;
class VideoRenderer;
struct RtcConfiguration;
struct RtcPeerConnectionOptions;

// How the remote desktop engine makes its WebRTC objects: a session's peer connections and the
// viewer's renderer. Tests and benchmarks derive from it to change how they are made.
class RdRtcFactory
{
public:
    virtual ~RdRtcFactory() = default;

    // Throws RtcException when the connection cannot be made.
    virtual std::unique_ptr<RtcPeerConnection> createPeerConnection(const RtcConfiguration &configuration,
                                                                    const RtcPeerConnectionOptions &options);
    virtual std::shared_ptr<VideoRenderer> createRenderer();
};
