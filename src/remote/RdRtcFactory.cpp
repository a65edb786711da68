/*
 * Makes peer connections and renderers by direct construction, and a derived factory can override
 * either; the caller alone owns a connection, while a renderer is shared.
 */
#include "remote/RdRtcFactory.h"

#include "calls/rtc/RtcPeerConnection.h"
#include "calls/rtc/VideoRenderer.h"

std::unique_ptr<RtcPeerConnection> RdRtcFactory::createPeerConnection(const RtcConfiguration &configuration,
                                                                      const RtcPeerConnectionOptions &options)
{
    return std::make_unique<RtcPeerConnection>(configuration, options);
}

std::shared_ptr<VideoRenderer> RdRtcFactory::createRenderer()
{
    return std::make_shared<VideoRenderer>();
}
