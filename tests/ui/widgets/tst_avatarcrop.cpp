/*
 * Checks the avatar cropper from the inside out: first the geometry on bare sizes and frames, then
 * the view model that loads a picture and writes the cropped square, and last the QML screen
 * around it. A frame is a scale and the offset of the picture's corner from the square's, so a
 * covered square never has an offset above zero. The view model is used in a fixed order: set the
 * source, wait for loading to end, set the viewport side, then call finish() and take the path
 * from its signal.
 */
#include "StackWindow.h"
#include "support/QmlTestSupport.h"
#include "support/TemporaryProfile.h"
#include "support/TestRegistry.h"
#include "ui/widgets/AvatarCropModel.h"
#include "ui/widgets/AvatarCropViewModel.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace AvatarCropModel;

namespace {

// Vertical stripes of 100 source pixels, alternating black and white: a crop's place in the source
// shows in where its stripes fall.
QImage stripes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        // Whole-number division picks the stripe: x from 0 to 99 is black, 100 to 199 is white,
        // and so on.
        const QRgb colour = (x / 100) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        for (int y = 0; y < height; ++y) {
            image.setPixel(x, y, colour);
        }
    }
    return image;
}

// Limits and not exact values, because scaling blends the colours near a stripe's edge. The
// stripes have no hue, so two channels are enough.
bool isWhite(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) > 200; }
bool isBlack(QRgb pixel) { return qRed(pixel) < 55 && qGreen(pixel) < 55; }

} // namespace

class TestAvatarCrop : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryProfile> _profile;
    // Shared by the tests and deleted with this object. Only "broken.png" is written more than
    // once, and each row replaces it.
    QTemporaryDir _files;

    QString _write(const QString &name, const QImage &image, const char *format = "PNG")
    {
        const QString path = _files.filePath(name);
        image.save(path, format);
        return path;
    }

    // Loads a picture and then sets the square's side. A failed load still returns the model,
    // since null means only that loading hadn't ended after thirty seconds; the tests read
    // status() for the rest.
    static AvatarCropViewModel *_loaded(AvatarCropViewModel &model, const QString &path, double side)
    {
        model.setSource(path);
        if (!QTest::qWaitFor([&] { return model.status() != AvatarCropViewModel::Status::Loading; }, 30'000)) {
            return nullptr;
        }
        model.setViewportSide(side);
        return &model;
    }

    QString _finished(AvatarCropViewModel &model)
    {
        // Must be listening before finish() is called, or a signal sent during the call would be
        // missed.
        QSignalSpy cropped(&model, &AvatarCropViewModel::cropped);
        model.finish();
        // wait() reports only a signal that arrives while it waits, so the second condition covers
        // one that came earlier.
        if (!cropped.wait(30'000) && cropped.isEmpty()) {
            return {};
        }
        return cropped.first().first().toString();
    }

private Q_SLOTS:
    void init() { _profile = std::make_unique<TemporaryProfile>(); }
    void cleanup() { _profile.reset(); }

    void theFitCoversAndCentres_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<double>("side");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPointF>("offset");
        // The shorter side fills the square: 3000 in 400 gives a scale of 0.1333 and a width of
        // 533.33, and half of the 133.33 left over puts x at -66.67.
        QTest::newRow("4000x3000 in 400") << QSize(4000, 3000) << 400.0 << 400.0 / 3000 << QPointF(-(4000 * 400.0 / 3000 - 400) / 2, 0);
        QTest::newRow("100x100 in 400") << QSize(100, 100) << 400.0 << 4.0 << QPointF(0, 0);
        // Here the width is the shorter side: the scale is 0.5, the height becomes 1000, and half
        // of the extra 500 gives -250.
        QTest::newRow("portrait") << QSize(1000, 2000) << 500.0 << 0.5 << QPointF(0, -250);
    }
    void theFitCoversAndCentres()
    {
        QFETCH(QSize, image);
        QFETCH(double, side);
        QFETCH(double, scale);
        QFETCH(QPointF, offset);
        const Frame frame = fit(image, side);
        QCOMPARE(frame.scale, scale);
        // The fit is also the smallest scale, because anything less would uncover the square; the
        // largest is six times as much.
        QCOMPARE(frame.minimumScale, scale);
        QCOMPARE(frame.maximumScale, 6 * scale);
        // qFuzzyCompare() compares relative to the values and doesn't work against zero, so both
        // sides are moved up by one.
        QVERIFY(qFuzzyCompare(frame.offset.x() + 1, offset.x() + 1));
        QVERIFY(qFuzzyCompare(frame.offset.y() + 1, offset.y() + 1));
    }

    void aPanoramaStaysCovering()
    {
        const QSize image(6000, 1000);
        const Frame start = fit(image, 400);
        // Dragged far to the right and then far to the left: the edges stop it.
        const Frame right = scaled(start, image, QPointF(0, 0), QPointF(10'000, 300), 1);
        // The drag of 300 downwards changes nothing either: at the fit the height is exactly 400,
        // which leaves no room to move.
        QCOMPARE(right.offset, QPointF(0, 0));
        const Frame left = scaled(start, image, QPointF(0, 0), QPointF(-10'000, -300), 1);
        // The scale is 0.4 and the picture 2400 wide, so its right edge meets the square's at 400
        // - 2400 = -2000.
        QCOMPARE(left.offset.x(), 400 - 6000 * start.scale);
        QCOMPARE(left.offset.y(), 0.0);
    }

    void zoomKeepsThePointUnderTheFingersAndItsRange()
    {
        const QSize image(1200, 1200);
        const Frame start = fit(image, 400);
        // The two points say where the gesture was and where it is now; with both the same it is a
        // pure zoom.
        const Frame doubled = scaled(start, image, QPointF(200, 200), QPointF(200, 200), 2);
        QCOMPARE(doubled.scale, 2 * start.scale);
        // At scale 1/3 the source point 600 lies at 200. At 2/3 it would lie at 400, so the
        // picture moves by -200 to keep it under the fingers.
        QCOMPARE(doubled.offset, QPointF(-200, -200));
        // Factors beyond the range are held at its ends: 100 stops at the largest scale and 0.01
        // at the fit.
        QCOMPARE(scaled(start, image, QPointF(200, 200), QPointF(200, 200), 100).scale, start.maximumScale);
        QCOMPARE(scaled(start, image, QPointF(200, 200), QPointF(200, 200), 0.01).scale, start.minimumScale);
        // At the largest scale, 2, the square shows only 200 source pixels, and the output is held
        // at its minimum of 256.
        QCOMPARE(outputSide(scaled(start, image, QPointF(200, 200), QPointF(200, 200), 100)), 256);
    }

    void theOutputSideStaysWithinItsRange_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<int>("side");
        // The side is the number of source pixels across the square, kept between 256 and 1024:
        // 3000 is cut to 1024, 100 is raised to 256, and 600 stays.
        QTest::newRow("4000x3000") << QSize(4000, 3000) << 1024;
        QTest::newRow("100x100") << QSize(100, 100) << 256;
        QTest::newRow("600x600") << QSize(600, 600) << 600;
    }
    void theOutputSideStaysWithinItsRange()
    {
        QFETCH(QSize, image);
        QFETCH(int, side);
        QCOMPARE(outputSide(fit(image, 400)), side);
    }

    void aResizeUnderHalfAPixelKeepsTheFraming()
    {
        // A change of 0.49 keeps the framing, while exactly half a pixel calls for a new fit,
        // whether the square grows or shrinks.
        QVERIFY(!needsRefit(fit(QSize(800, 600), 400), 400.49));
        QVERIFY(needsRefit(fit(QSize(800, 600), 400), 400.5));
        QVERIFY(needsRefit(fit(QSize(800, 600), 400), 399.5));
    }

    void doneWritesTheMiddleSquare()
    {
        AvatarCropViewModel model;
        QVERIFY(_loaded(model, _write(QStringLiteral("wide.png"), stripes(4000, 3000)), 400));
        QCOMPARE(model.scale(), 400.0 / 3000);
        const QString path = _finished(model);
        QVERIFY(!path.isEmpty());
        QVERIFY(path.contains(QStringLiteral("/avatar-crops/avatar-")));
        QVERIFY(path.endsWith(QStringLiteral(".png")));
        const QImage written(path);
        QCOMPARE(written.size(), QSize(1024, 1024));
        // Source x 500..3500: stripes start at 500 (white, 500..599), every 100 source pixels
        // (34.13 output pixels) the colour changes.
        const double perStripe = 1024.0 / 30;
        // Samples are taken in the middle of a stripe, at x 17, 51 and 1006, away from the blended
        // edges. The last one falls in source stripe 3400 to 3499, which is black.
        QVERIFY(isWhite(written.pixel(int(perStripe / 2), 512)));
        QVERIFY(isBlack(written.pixel(int(perStripe * 1.5), 512)));
        QVERIFY(isBlack(written.pixel(int(1024 - perStripe / 2), 512)));
        QFile::remove(path);
    }

    void aSmallPictureIsScaledUp()
    {
        AvatarCropViewModel model;
        QVERIFY(_loaded(model, _write(QStringLiteral("small.png"), stripes(100, 100)), 400));
        const QString path = _finished(model);
        QCOMPARE(QImage(path).size(), QSize(256, 256));
        QFile::remove(path);
    }

    void anEmptyOrBrokenFileFails_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The file is still created, so this row is a file of no length and not a missing one.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a picture") << QByteArray("hello");
    }
    void anEmptyOrBrokenFileFails()
    {
        QFETCH(QByteArray, bytes);
        const QString path = _files.filePath(QStringLiteral("broken.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        AvatarCropViewModel model;
        // Passes although the picture can't be read, because the helper waits only for loading to
        // end.
        QVERIFY(_loaded(model, path, 400));
        QCOMPARE(model.status(), AvatarCropViewModel::Status::Failed);
        QVERIFY(!model.canFinish());
    }

    void aRotatedPhotoIsUpright()
    {
        QImage landscape(40, 20, QImage::Format_RGB32);
        landscape.fill(Qt::red);
        const QString path = _files.filePath(QStringLiteral("rotated.jpg"));
        QImageWriter writer(path, "jpeg");
        // The pixels stay 40 by 20 in the file and only a note of the rotation is added, so the
        // reader has to apply it to arrive at 20 by 40.
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        QVERIFY(writer.write(landscape));
        AvatarCropViewModel model;
        QVERIFY(_loaded(model, path, 400));
        QCOMPARE(QSize(model.imageWidth(), model.imageHeight()), QSize(20, 40));
    }

    void anOwnedSourceGoesWithThePage()
    {
        const QString path = _write(QStringLiteral("picked.png"), stripes(300, 300));
        {
            // The inner block ends the model's life before the check, as the owned file is deleted
            // along with the model.
            AvatarCropViewModel model;
            model.setOwnsSource(true);
            QVERIFY(_loaded(model, path, 400));
        }
        QVERIFY(!QFile::exists(path));
    }

    void theCropScreenLoads()
    {
        QmlTestSupport::failOnQmlWarning();
        StackWindow window;
        QVERIFY(window.exposed());
        const QString source = _write(QStringLiteral("shown.png"), stripes(1200, 800));
        QQuickItem *item = window.push(QUrl(QStringLiteral("qrc:/Talvo/Widgets/AvatarCropScreen.qml")),
                                       {{QStringLiteral("source"), source}});
        QVERIFY(item);
        // Turns null when the page's model is destroyed, which the wait after clear() relies on.
        QPointer<AvatarCropViewModel> model = item->property("model").value<AvatarCropViewModel *>();
        QTRY_COMPARE_WITH_TIMEOUT(model->status(), AvatarCropViewModel::Status::Ready, 30'000);
        QTRY_VERIFY(model->canFinish());
        QmlTestSupport::saveScreenshot(window.window(), QStringLiteral("avatar-crop"));
        // Clearing the stack destroys the page and its model while the window and engine are still
        // there to do it.
        window.clear();
        QTRY_VERIFY(!model);
        window.close();
    }
};

TALVO_TEST_MAIN(TestAvatarCrop)
#include "tst_avatarcrop.moc"
