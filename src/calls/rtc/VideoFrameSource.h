#pragma once

#include "calls/rtc/VideoFramePool.h"
#include "platform/Subscription.h"

#include <QObject>
#include <QVideoFrame>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

typedef struct _GstSample GstSample;

// The decoded or captured frames of one video track. GStreamer's threads hand frames in; each
// listener gets the newest one on its own thread. A listener that falls behind skips frames
// rather than queueing them.
class VideoFrameSource : public std::enable_shared_from_this<VideoFrameSource>
{
public:
    // Any thread: converts an RGBA sample and hands it to the listeners.
    void deliverSample(GstSample *sample);
    // Any thread.
    void deliver(const QVideoFrame &frame);

    // The listener runs on the context's thread while the subscription lives; cancel the
    // subscription before the context is destroyed.
    [[nodiscard]] Subscription subscribe(QObject *context, std::function<void(const QVideoFrame &)> listener);

    quint64 framesDelivered() const { return _delivered.load(); }

private:
    struct Listener
    {
        QObject *context;
        std::shared_ptr<std::function<void(const QVideoFrame &)>> callback;
        bool pending = false;
    };

    void _flush(quint64 id);

    // The converted frames' memory, used again once the listeners let a frame go.
    VideoFramePool _pool;
    std::mutex _mutex;
    QVideoFrame _latest;
    std::map<quint64, Listener> _listeners;
    quint64 _nextId = 1;
    std::atomic<quint64> _delivered{0};
};
