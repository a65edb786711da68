#pragma once

#include <chrono>

// Counts the worker threads of runOffEventLoop that are still at their work. A worker may outlive
// its caller's limit (a pipeline stuck on a device, or waiting for webrtcbin to finish making its
// DTLS certificate), and a process that ends under such a worker tears OpenSSL and GLib down
// beneath it. So the application object, as it goes, waits a while for the stragglers.
class OffLoopWorkers
{
public:
    static void started();
    static void finished();

    // True when no worker is at work any more; waits at most `limit` for that.
    static bool waitUntilIdle(std::chrono::milliseconds limit);

    // What the application object waits for at its end.
    static constexpr std::chrono::milliseconds exitLimit{10000};
};
