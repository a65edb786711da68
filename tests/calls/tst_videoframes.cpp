#include "calls/rtc/GstSupport.h"
#include "calls/rtc/VideoFramePool.h"
#include "calls/rtc/VideoFrameSource.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <gst/gst.h>
#include <gst/video/video.h>

#include <memory>
#include <optional>
#include <vector>

// How decoded frames become QVideoFrames: their memory is used again once a frame is let go, never
// while any copy of it is held, and no more of it is kept than a few frames of the current size.

namespace {

const uchar *pixelsOf(QVideoFrame frame)
{
    if (!frame.map(QVideoFrame::ReadOnly)) {
        return nullptr;
    }
    const uchar *bits = frame.bits(0);
    frame.unmap();
    return bits;
}

// The first pixel as 0xRRGGBBAA, or nothing when the frame does not map.
std::optional<quint32> firstPixel(QVideoFrame frame)
{
    if (!frame.map(QVideoFrame::ReadOnly)) {
        return std::nullopt;
    }
    const uchar *p = frame.bits(0);
    const quint32 pixel = quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
    frame.unmap();
    return pixel;
}

// An RGBA sample of one colour whose rows are padded beyond the picture, as decoders pad them.
GstSample *sampleOf(int width, int height, quint32 rgba)
{
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_RGBA, guint(width), guint(height));
    const int stride = width * 4 + 64;
    gsize offsets[GST_VIDEO_MAX_PLANES] = {0};
    gint strides[GST_VIDEO_MAX_PLANES] = {stride};
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, gsize(stride) * gsize(height), nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < stride / 4; ++x) {
            uchar *pixel = map.data + row * stride + x * 4;
            // The padding holds another colour: it must not reach the frame.
            const quint32 value = x < width ? rgba : 0xdeadbeef;
            pixel[0] = uchar(value >> 24);
            pixel[1] = uchar(value >> 16);
            pixel[2] = uchar(value >> 8);
            pixel[3] = uchar(value);
        }
    }
    gst_buffer_unmap(buffer, &map);
    gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_FORMAT_RGBA, guint(width),
                                   guint(height), 1, offsets, strides);
    GstCaps *caps = gst_video_info_to_caps(&info);
    GstSample *sample = gst_sample_new(buffer, caps, nullptr, nullptr);
    gst_caps_unref(caps);
    gst_buffer_unref(buffer);
    return sample;
}

} // namespace

class TestVideoFrames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { GstSupport::ensureInitialized(); }

    void memoryComesBackOnlyOnceEveryCopyIsGone()
    {
        VideoFramePool pool;
        QVideoFrame first = pool.take(QSize(64, 48));
        QVERIFY(first.isValid());
        QCOMPARE(first.pixelFormat(), QVideoFrameFormat::Format_RGBA8888);
        const uchar *memory = pixelsOf(first);
        QVERIFY(memory);
        QVideoFrame held = first;
        first = QVideoFrame();
        // A copy still shows it: the next frame gets memory of its own.
        const QVideoFrame second = pool.take(QSize(64, 48));
        QVERIFY(pixelsOf(second) != memory);
        held = QVideoFrame();
        QCOMPARE(pool.spareCount(), 1);
        const QVideoFrame third = pool.take(QSize(64, 48));
        QCOMPARE(pixelsOf(third), memory);
        QCOMPARE(pool.spareCount(), 0);
    }

    void keepsAFewSparesOfTheLastSizeOnly()
    {
        VideoFramePool pool;
        std::vector<QVideoFrame> frames;
        for (int i = 0; i < VideoFramePool::spareLimit + 3; ++i) {
            frames.push_back(pool.take(QSize(32, 32)));
        }
        frames.clear();
        QCOMPARE(pool.spareCount(), VideoFramePool::spareLimit);

        // Another size: what was kept goes, and frames of the old size are freed as they come back.
        QVideoFrame old = pool.take(QSize(32, 32));
        QVideoFrame larger = pool.take(QSize(48, 32));
        QCOMPARE(pool.spareCount(), 0);
        old = QVideoFrame();
        QCOMPARE(pool.spareCount(), 0);
        larger = QVideoFrame();
        QCOMPARE(pool.spareCount(), 1);

        QVERIFY(!pool.take(QSize()).isValid());
        QVERIFY(!pool.take(QSize(0, 10)).isValid());
    }

    void aFrameOutlivesItsPool()
    {
        QVideoFrame kept;
        {
            VideoFramePool pool;
            kept = pool.take(QSize(16, 16));
            QVERIFY(kept.map(QVideoFrame::WriteOnly));
            std::fill_n(kept.bits(0), kept.mappedBytes(0), uchar(0x5a));
            kept.unmap();
        }
        QCOMPARE(firstPixel(kept), std::optional<quint32>(0x5a5a5a5a));
    }

    // A frame a listener still holds keeps its picture while later ones are converted; padded rows
    // arrive without their padding.
    void deliveredFramesKeepTheirPictures()
    {
        auto source = std::make_shared<VideoFrameSource>();
        std::vector<QVideoFrame> seen;
        const Subscription subscription = source->subscribe(this, [&seen](const QVideoFrame &frame) { seen.push_back(frame); });
        GstSample *red = sampleOf(40, 30, 0xff0000ff);
        GstSample *blue = sampleOf(40, 30, 0x0000ffff);
        source->deliverSample(red);
        QTRY_COMPARE(seen.size(), std::size_t(1));
        source->deliverSample(blue);
        QTRY_COMPARE(seen.size(), std::size_t(2));
        source->deliverSample(red);
        QTRY_COMPARE(seen.size(), std::size_t(3));
        gst_sample_unref(red);
        gst_sample_unref(blue);

        QCOMPARE(firstPixel(seen[0]), std::optional<quint32>(0xff0000ff));
        QCOMPARE(firstPixel(seen[1]), std::optional<quint32>(0x0000ffff));
        QCOMPARE(firstPixel(seen[2]), std::optional<quint32>(0xff0000ff));
        QVideoFrame last = seen[2];
        QVERIFY(last.map(QVideoFrame::ReadOnly));
        QCOMPARE(last.size(), QSize(40, 30));
        QCOMPARE(last.bytesPerLine(0), 40 * 4);
        const uchar *end = last.bits(0) + last.bytesPerLine(0) * 29 + 39 * 4;
        QCOMPARE(quint32(end[0]) << 24 | quint32(end[1]) << 16 | quint32(end[2]) << 8 | end[3], quint32(0xff0000ff));
        last.unmap();
    }
};

TALVO_TEST_GUILESS_MAIN(TestVideoFrames)
#include "tst_videoframes.moc"
