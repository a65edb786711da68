#pragma once

#include <chrono>

typedef struct _GstElement GstElement;

// Gives back what the ICE agents of a pipeline's webrtcbins hold on TURN servers before the
// pipeline goes. libnice keeps refreshing every relay allocation until it is told to release them;
// an agent freed with allocations still alive leaves them to expire on the server and warns. The
// release is asked of each agent and awaited on the calling thread, at most `limit` in all (a TURN
// server that no longer answers would keep it waiting for its retransmissions).
//
// A release that is still under way when the limit passes goes on without the caller, on a thread
// of its own that keeps the agent's events running once its webrtcbin is gone; the agent, its
// sockets and its relay state are freed when libnice has given up on the server.
//
// Blocking: call it off the event loop, with the pipeline still referenced.
namespace IceAgentClose {

// True when every agent confirmed the release in time (also when there was nothing to release).
bool releaseAll(GstElement *pipeline, std::chrono::milliseconds limit);

// The agents handed to a release that are not freed yet, in this process.
int agentsNotFreed();

} // namespace IceAgentClose
