/*
 * Copies RGBA samples into pooled frames and passes the newest one to each listener through the
 * event loop of its context. Delivery stores a single latest frame under the mutex and queues at
 * most one flush per listener. The flush reads whatever frame is latest when it runs, so three
 * frames delivered before it result in one callback with the third. Queued flushes and
 * subscriptions hold the source weakly, so neither keeps it alive.
 */
#include "calls/rtc/VideoFrameSource.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>

void VideoFrameSource::deliverSample(GstSample *sample)
{
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
        || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_RGBA) {
        return;
    }
    GstVideoFrame mapped;
    if (!gst_video_frame_map(&mapped, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
        return;
    }
    const int width = GST_VIDEO_INFO_WIDTH(&info);
    const int height = GST_VIDEO_INFO_HEIGHT(&info);
    QVideoFrame frame = _pool.take(QSize(width, height));
    // An invalid frame from the pool cannot be mapped, so the sample is dropped and not counted as
    // delivered.
    if (frame.map(QVideoFrame::WriteOnly)) {
        const auto *source = static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
        const int sourceStride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0);
        // The two strides may differ through padding, so rows are copied one by one, bounded by
        // both strides and by the visible width.
        const int rowBytes = std::min(sourceStride, frame.bytesPerLine(0));
        for (int row = 0; row < height; ++row) {
            std::memcpy(frame.bits(0) + row * frame.bytesPerLine(0), source + row * sourceStride,
                        size_t(std::min(rowBytes, width * 4)));
        }
        // Unmapped before delivery, so that listeners can map the frame for reading.
        frame.unmap();
        deliver(frame);
    }
    gst_video_frame_unmap(&mapped);
}

void VideoFrameSource::deliver(const QVideoFrame &frame)
{
    _delivered.fetch_add(1);
    const std::lock_guard lock(_mutex);
    _latest = frame;
    for (auto &[id, listener] : _listeners) {
        if (listener.pending) {
            continue;
        }
        listener.pending = true;
        QMetaObject::invokeMethod(
            listener.context,
            [weak = weak_from_this(), id = id] {
                if (auto self = weak.lock()) {
                    self->_flush(id);
                }
            },
            Qt::QueuedConnection);
    }
}

void VideoFrameSource::_flush(quint64 id)
{
    std::shared_ptr<std::function<void(const QVideoFrame &)>> callback;
    QVideoFrame frame;
    {
        const std::lock_guard lock(_mutex);
        const auto it = _listeners.find(id);
        if (it == _listeners.end()) {
            return;
        }
        // Cleared under the same lock that reads the frame: a later delivery queues a new flush,
        // and no newest frame is missed.
        it->second.pending = false;
        // The shared copy keeps the function alive outside the lock, even if the callback cancels
        // its own subscription.
        callback = it->second.callback;
        frame = _latest;
    }
    (*callback)(frame);
}

Subscription VideoFrameSource::subscribe(QObject *context, std::function<void(const QVideoFrame &)> listener)
{
    const std::lock_guard lock(_mutex);
    const quint64 id = _nextId++;
    _listeners.emplace(
        id, Listener{context, std::make_shared<std::function<void(const QVideoFrame &)>>(std::move(listener))});
    return Subscription([weak = weak_from_this(), id] {
        if (auto self = weak.lock()) {
            const std::lock_guard lock(self->_mutex);
            self->_listeners.erase(id);
        }
    });
}
