#pragma once

#include "calls/rtc/RtcMediaStream.h"
#include "calls/rtc/VideoFrameSource.h"
#include "calls/rtc/VideoRenderer.h"

#include <QColor>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <cstring>
#include <memory>

// A stream with one video track whose frames a test hands in, and frames of one colour to hand.
struct FedVideoStream
{
    std::shared_ptr<VideoFrameSource> frames = std::make_shared<VideoFrameSource>();
    std::shared_ptr<RtcMediaStream> stream = std::make_shared<RtcMediaStream>(QStringLiteral("fed"));

    FedVideoStream()
    {
        stream->addTrack(std::make_shared<RtcMediaTrack>(QStringLiteral("fed-video"), RtcMediaKind::video, frames));
    }

    static QVideoFrame frame(QSize size, QColor colour = Qt::black)
    {
        QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_RGBX8888));
        if (frame.map(QVideoFrame::WriteOnly)) {
            const uchar pixel[4] = {uchar(colour.red()), uchar(colour.green()), uchar(colour.blue()), 255};
            for (int y = 0; y < size.height(); ++y) {
                uchar *line = frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0);
                for (int x = 0; x < size.width(); ++x) {
                    std::memcpy(line + 4 * x, pixel, 4);
                }
            }
            frame.unmap();
        }
        return frame;
    }

    // Hands a frame in; true once the renderer showed it.
    [[nodiscard]] bool deliver(VideoRenderer &renderer, const QVideoFrame &shown)
    {
        const quint64 before = renderer.framesRendered();
        frames->deliver(shown);
        return QTest::qWaitFor([&] { return renderer.framesRendered() > before; });
    }
};
