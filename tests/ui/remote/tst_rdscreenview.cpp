/*
 * Renders synthetic video frames through an RdScreenView in a real QQuickWindow and reads the
 * pixels back from a window grab. quadrantFrame paints four differently coloured quarters, and
 * quadrantAt tells both the painter and the checks which colour belongs at a point, so a swapped
 * channel or a wrong offset turns up as a wrong pixel. The tests size the view like its window,
 * wait for exposure, push a frame into the view's video sink, then compare contentRect and sampled
 * pixels.
 */
#include "support/TestRegistry.h"
#include "ui/remote/RdScreenView.h"

#include <QQuickWindow>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>

// The remote screen's picture: fitted and centred in the item, in the frame's own colours,
// whatever byte order the frame comes in.

Q_DECLARE_METATYPE(QVideoFrameFormat::PixelFormat)

namespace {

// Differs from all four quadrant colours, so an uncovered pixel can't pass for a piece of the
// picture.
const QColor background(0x80, 0x80, 0x80);
// Top left, top right, bottom left, bottom right.
const QList<QColor> quadrants{QColor(0xff, 0, 0), QColor(0, 0xff, 0), QColor(0, 0, 0xff), QColor(0xff, 0xff, 0xff)};

QColor quadrantAt(QPoint point, QSize size)
{
    // The row gives 0 or 2 and the column adds 0 or 1. In a 64x48 picture, (48, 12) lies above row
    // 24 and right of column 32, so 0 + 1 picks green.
    return quadrants[(point.y() < size.height() / 2 ? 0 : 2) + (point.x() < size.width() / 2 ? 0 : 1)];
}

// A frame in the given format whose four quadrants have the four colours.
QVideoFrame quadrantFrame(QSize size, QVideoFrameFormat::PixelFormat format)
{
    QVideoFrame frame(QVideoFrameFormat(size, format));
    if (!frame.map(QVideoFrame::WriteOnly)) {
        qFatal("the test frame did not map");
    }
    for (int y = 0; y < size.height(); ++y) {
        // Rows are found through bytesPerLine, because a mapped row may be padded beyond width * 4
        // bytes.
        uchar *pixel = frame.bits(0) + y * frame.bytesPerLine(0);
        for (int x = 0; x < size.width(); ++x, pixel += 4) {
            const QColor colour = quadrantAt(QPoint(x, y), size);
            const uchar r = uchar(colour.red());
            const uchar g = uchar(colour.green());
            const uchar b = uchar(colour.blue());
            // Bytes are written in memory order, so a red pixel is 0, 0, ff, ff in BGRA and ff,
            // ff, 0, 0 in ARGB. A new format with another order needs a case of its own, since the
            // default writes red first.
            switch (format) {
            case QVideoFrameFormat::Format_BGRA8888:
            case QVideoFrameFormat::Format_BGRX8888:
                pixel[0] = b, pixel[1] = g, pixel[2] = r, pixel[3] = 0xff;
                break;
            case QVideoFrameFormat::Format_ARGB8888:
                pixel[0] = 0xff, pixel[1] = r, pixel[2] = g, pixel[3] = b;
                break;
            default:
                pixel[0] = r, pixel[1] = g, pixel[2] = b, pixel[3] = 0xff;
                break;
            }
        }
    }
    frame.unmap();
    return frame;
}

} // namespace

class TestRdScreenView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsFrameFittedInItsColours_data()
    {
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<QVideoFrameFormat::PixelFormat>("format");
        QTest::addColumn<QSize>("itemSize");
        QTest::addColumn<QRect>("picture");

        QTest::newRow("own size") << QSize(64, 48) << QVideoFrameFormat::Format_RGBA8888 << QSize(64, 48)
                                  << QRect(0, 0, 64, 48);
        // The height holds the scale at 1, so 128 - 64 leaves 64 columns, 32 on each side.
        QTest::newRow("wider item") << QSize(64, 48) << QVideoFrameFormat::Format_RGBA8888 << QSize(128, 48)
                                    << QRect(32, 0, 64, 48);
        // The width limits the scale to 64 / 128 = 0.5. That makes 96 rows into 48, and the 16
        // left over split into 8 above and 8 below.
        QTest::newRow("taller item, scaled down")
            << QSize(128, 96) << QVideoFrameFormat::Format_RGBA8888 << QSize(64, 64) << QRect(0, 8, 64, 48);
        QTest::newRow("scaled up") << QSize(32, 24) << QVideoFrameFormat::Format_RGBA8888 << QSize(128, 96)
                                   << QRect(0, 0, 128, 96);
        QTest::newRow("rgbx") << QSize(64, 48) << QVideoFrameFormat::Format_RGBX8888 << QSize(64, 48)
                              << QRect(0, 0, 64, 48);
        QTest::newRow("bgra") << QSize(64, 48) << QVideoFrameFormat::Format_BGRA8888 << QSize(64, 48)
                              << QRect(0, 0, 64, 48);
        // The 96 - 64 = 32 spare columns put 16 on each side, so this row tests byte order and
        // offset together.
        QTest::newRow("bgrx") << QSize(64, 48) << QVideoFrameFormat::Format_BGRX8888 << QSize(96, 48)
                              << QRect(16, 0, 64, 48);
        QTest::newRow("argb, converted") << QSize(64, 48) << QVideoFrameFormat::Format_ARGB8888 << QSize(64, 48)
                                         << QRect(0, 0, 64, 48);
    }

    void showsFrameFittedInItsColours()
    {
        QFETCH(QSize, frameSize);
        QFETCH(QVideoFrameFormat::PixelFormat, format);
        QFETCH(QSize, itemSize);
        QFETCH(QRect, picture);

        QQuickWindow window;
        window.setColor(background);
        window.resize(itemSize);
        RdScreenView view(window.contentItem());
        view.setSize(itemSize);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        view.videoSink()->setVideoFrame(quadrantFrame(frameSize, format));

        QCOMPARE(view.contentRect(), QRectF(picture));
        // On a scaled display the grab has more pixels than the item has units. Scaling it back
        // lets item coordinates index the image.
        const QImage shown = window.grabWindow().scaled(itemSize);
        // Away from the quadrants' edges, where a scaled picture blends its neighbours.
        for (const QPoint inQuadrant : {QPoint(1, 1), QPoint(3, 1), QPoint(1, 3), QPoint(3, 3)}) {
            // Samples the middle of each quadrant. For a picture at (32, 0) of 64x48, the point
            // (3, 1) becomes (32 + 48, 0 + 12) = (80, 12).
            const QPoint at =
                picture.topLeft() + QPoint(picture.width() * inQuadrant.x() / 4, picture.height() * inQuadrant.y() / 4);
            QCOMPARE(QColor(shown.pixel(at)), quadrantAt(at - picture.topLeft(), picture.size()));
        }
        if (picture.left() > 0) {
            QCOMPARE(QColor(shown.pixel(picture.left() / 2, picture.center().y())), background);
        }
        if (picture.top() > 0) {
            QCOMPARE(QColor(shown.pixel(picture.center().x(), picture.top() / 2)), background);
        }
    }

    void nextFrameReplacesPicture()
    {
        QQuickWindow window;
        window.setColor(background);
        window.resize(64, 48);
        RdScreenView view(window.contentItem());
        view.setSize(QSizeF(64, 48));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        view.videoSink()->setVideoFrame(quadrantFrame(QSize(64, 48), QVideoFrameFormat::Format_RGBA8888));
        QCOMPARE(QColor(window.grabWindow().pixel(16, 12)), quadrants[0]);

        // Half as high: the same quadrants, letterboxed.
        view.videoSink()->setVideoFrame(quadrantFrame(QSize(64, 24), QVideoFrameFormat::Format_BGRA8888));

        // The width keeps the scale at 1, so the 24 spare rows become 12 above and 12 below. Row 6
        // was red in the first frame, so grey there shows that nothing of it is left behind.
        QCOMPARE(view.contentRect(), QRectF(0, 12, 64, 24));
        const QImage shown = window.grabWindow();
        QCOMPARE(QColor(shown.pixel(16, 6)), background);
        QCOMPARE(QColor(shown.pixel(16, 18)), quadrants[0]);
        QCOMPARE(QColor(shown.pixel(48, 30)), quadrants[3]);
    }

    void emptyFrameClearsPicture()
    {
        QQuickWindow window;
        window.setColor(background);
        window.resize(64, 48);
        RdScreenView view(window.contentItem());
        view.setSize(QSizeF(64, 48));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        view.videoSink()->setVideoFrame(quadrantFrame(QSize(64, 48), QVideoFrameFormat::Format_RGBA8888));
        // The picture has to be seen first, or the grey at the end would prove nothing.
        QCOMPARE(QColor(window.grabWindow().pixel(16, 12)), quadrants[0]);

        view.videoSink()->setVideoFrame(QVideoFrame());

        QVERIFY(view.contentRect().isEmpty());
        QCOMPARE(QColor(window.grabWindow().pixel(16, 12)), background);
    }
};

TALVO_TEST_MAIN(TestRdScreenView)

#include "tst_rdscreenview.moc"
