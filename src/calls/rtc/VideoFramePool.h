#pragma once

#include <QSize>
#include <QVideoFrame>

#include <memory>

// RGBA frames whose pixel memory is used again. Decoded video comes at up to 30 frames a second,
// several MiB each; blocks that large get pages of their own from the C library, so fresh memory
// for every frame would be mapped, faulted in, cleared and unmapped page by page each time. Here a
// frame's memory goes back to the pool when the last copy of the frame is gone, and the next frame
// of the same size takes it.
//
// The pool keeps at most `spareLimit` unused blocks, all of the size last asked for: memory of
// another size is freed as it comes back, and everything unused goes with the pool. Frames may
// outlive the pool and free their memory themselves. Any thread: frames are taken on GStreamer's
// threads and let go wherever their last copy goes.
class VideoFramePool
{
public:
    // The frames a renderer holds at once (the one shown, the one being uploaded, the newest) come
    // back one after the other; a few spares cover them.
    static constexpr int spareLimit = 3;

    VideoFramePool();
    ~VideoFramePool();
    VideoFramePool(const VideoFramePool &) = delete;
    VideoFramePool &operator=(const VideoFramePool &) = delete;

    // An RGBA8888 frame of this size, not mapped, rows packed (4 bytes a pixel). Its pixels are
    // whatever the memory last held: the caller writes all of them. Invalid for an empty size.
    QVideoFrame take(QSize size);

    // Unused blocks held now.
    int spareCount() const;

    struct Shelf;

private:
    std::shared_ptr<Shelf> _shelf;
};
