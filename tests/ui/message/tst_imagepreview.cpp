#include "FakeMessageMediaSource.h"
#include "support/FakeClock.h"
#include "support/TestRegistry.h"
#include "ui/message/BubblePicture.h"
#include "ui/message/ImageDimensionCache.h"
#include "ui/message/ImageMessagePreviewViewModel.h"
#include "ui/message/ScaledPictureCache.h"
#include "media/ScaledImageDecode.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString writeImage(const QTemporaryDir &dir, const QString &name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = dir.filePath(name);
    image.save(path);
    return path;
}

// A JPEG whose EXIF orientation says "rotate 90° clockwise": stored landscape, shown portrait.
QString writeRotatedJpeg(const QTemporaryDir &dir, QSize stored)
{
    QImage image(stored, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    // APP1 Exif: big-endian TIFF header, one IFD entry: Orientation (0x0112), SHORT, 1, value 6.
    const QByteArray tiff = QByteArray::fromHex("4d4d002a00000008" "0001" "011200030000000100060000" "00000000");
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment = QByteArray::fromHex("ffe1");
    const int length = int(payload.size()) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xff)).append(payload);
    jpeg.insert(2, segment); // right after the start-of-image marker
    const QString path = dir.filePath(QStringLiteral("rotated.jpg"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(jpeg);
    return path;
}

LocalMediaEntry entry(const QString &ref, std::optional<int> w, std::optional<int> h,
                      std::optional<QString> localPath = {}, std::optional<QString> previewPath = {})
{
    return LocalMediaEntry(
        {.mediaRef = ref, .localPath = localPath, .imageWidth = w, .imageHeight = h, .previewPath = previewPath});
}

} // namespace

class TestImagePreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { _source = std::make_unique<FakeMessageMediaSource>(); }
    void cleanup() { _source.reset(); }

    void deferredUntilTappedWhenAutoDownloadIsOff()
    {
        const QString file = writeImage(_dir, QStringLiteral("a.png"), {400, 300});
        _source->files.insert(QStringLiteral("img-a"), file);
        ImageMessagePreviewViewModel preview;
        preview.setSource(_source.get());
        preview.setMediaRef(QStringLiteral("img-a"));
        QTRY_COMPARE(preview.status(), ImageMessagePreviewViewModel::Deferred);
        QCOMPARE(_source->callCount(QStringLiteral("file:")), 0);
        preview.download();
        QTRY_COMPARE(preview.status(), ImageMessagePreviewViewModel::Loaded);
        QCOMPARE(preview.imageUrl(), QUrl::fromLocalFile(file));
        QCOMPARE(preview.boxWidth(), 260.0);
        QCOMPARE(preview.boxHeight(), 195.0);
    }

    void storedPreviewIsShownWithoutDownloading()
    {
        const QString stored = writeImage(_dir, QStringLiteral("stored.png"), {100, 100});
        _source->entries.insert(QStringLiteral("img-b"),
                                entry(QStringLiteral("img-b"), 100, 100, QStringLiteral("/nonexistent.png"),
                                      QStringLiteral(" ") + stored + QStringLiteral(" ")));
        ImageMessagePreviewViewModel preview;
        preview.setSource(_source.get());
        preview.setMediaRef(QStringLiteral("img-b"));
        QTRY_COMPARE(preview.status(), ImageMessagePreviewViewModel::Loaded);
        QCOMPARE(preview.imageUrl(), QUrl::fromLocalFile(stored));
        QCOMPARE(_source->callCount(QStringLiteral("file:")), 0);
    }

    void startsAtFourByFiveThenTakesTheRealSizeAndASecondBubbleKnowsIt()
    {
        const QString file = writeImage(_dir, QStringLiteral("wide.png"), {1600, 900});
        _source->files.insert(QStringLiteral("img-c"), file);
        _source->holdFileLoads = true;
        const int readsBefore = ImageDimensionCache::instance().headerReads();
        ImageMessagePreviewViewModel first;
        first.setSource(_source.get());
        first.setAutoDownloadPhotos(true);
        first.setMediaRef(QStringLiteral("img-c"));
        QCOMPARE(first.boxWidth(), 256.0);
        QCOMPARE(first.boxHeight(), 320.0);
        ImageMessagePreviewViewModel second;
        second.setSource(_source.get());
        second.setAutoDownloadPhotos(true);
        second.setMediaRef(QStringLiteral("img-c"));
        QTRY_COMPARE(_source->heldCount(), 2);
        _source->release();
        QTRY_COMPARE(first.status(), ImageMessagePreviewViewModel::Loaded);
        QTRY_COMPARE(second.status(), ImageMessagePreviewViewModel::Loaded);
        QCOMPARE(first.boxHeight(), 146.25);
        QCOMPARE(ImageDimensionCache::instance().headerReads() - readsBefore, 1);

        ImageMessagePreviewViewModel third;
        third.setSource(_source.get());
        third.setMediaRef(QStringLiteral("img-c"));
        QCOMPARE(third.boxHeight(), 146.25); // sized before anything loads
    }

    void failedDownloadShowsTheFailure()
    {
        _source->failingFiles.insert(QStringLiteral("img-d"));
        ImageMessagePreviewViewModel preview;
        preview.setSource(_source.get());
        preview.setAutoDownloadPhotos(true);
        preview.setMediaRef(QStringLiteral("img-d"));
        QTRY_COMPARE(preview.status(), ImageMessagePreviewViewModel::Failed);
    }

    void rotatedJpegIsMeasuredUpright()
    {
        const QString path = writeRotatedJpeg(_dir, {400, 200});
        QCOMPARE(ImageDimensionCache::readHeaderSize(path), QSize(200, 400));
        const QImage shown = ScaledImageDecode::croppedFile(path, {100, 200});
        QCOMPARE(shown.size(), QSize(100, 200));
    }

    void hugeImageFailsWithoutCrashing()
    {
        // A 30000 by 30000 PNG: its header is cheap to read, decoding it would need 3.6 GB.
        const QString path = _dir.filePath(QStringLiteral("huge.png"));
        {
            // Written by hand: a valid header with one tiny compressed image would need zlib here,
            // so the file is made from a small image with its header's size changed.
            QImage small(8, 8, QImage::Format_Mono);
            small.fill(0);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            small.save(&buffer, "PNG");
            // IHDR width and height live at offsets 16 and 20; its CRC follows the 13 data bytes.
            auto put32 = [&png](int offset, quint32 value) {
                for (int i = 0; i < 4; ++i) {
                    png[offset + i] = char((value >> (24 - 8 * i)) & 0xff);
                }
            };
            put32(16, 30000);
            put32(20, 30000);
            put32(29, crc32(png.mid(12, 17)));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(png);
        }
        QCOMPARE(ImageDimensionCache::readHeaderSize(path), QSize(30000, 30000));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".*allocation limit.*")));
        QVERIFY(ScaledImageDecode::coveringFile(path, {260, 260}).isNull());
    }

    // Decoded pictures are kept for bubbles that scroll back into view, but no more than 16 MiB
    // of them: a long conversation full of pictures does not grow the program for ever.
    void decodedPicturesStayWithinTheirBudget()
    {
        QTemporaryDir dir;
        ScaledPictureCache &cache = ScaledPictureCache::instance();
        const QSize pixels(512, 512); // 1 MiB decoded
        QStringList paths;
        for (int i = 0; i < 5; ++i) {
            paths.append(writeImage(dir, QStringLiteral("large-%1.png").arg(i), pixels));
            cache.load(paths.last(), pixels);
            QTRY_VERIFY(cache.cached(paths.last(), pixels).has_value());
        }
        QVERIFY(!cache.cached(paths.first(), pixels).has_value());
        for (int i = 1; i < 5; ++i) {
            QVERIFY2(cache.cached(paths.at(i), pixels).has_value(), qPrintable(paths.at(i)));
        }

        // One picture over the whole budget is decoded for its bubble but pushes out nothing.
        const QSize huge(1100, 1000);
        const QString hugePath = writeImage(dir, QStringLiteral("huge.png"), huge);
        QFuture<QImage> decoding = cache.load(hugePath, huge);
        QTRY_VERIFY(decoding.isFinished());
        QCOMPARE(decoding.result().size(), huge);
        // Kept or not on the interface thread, in order: a small picture asked for after it shows
        // that it was handled.
        const QString smallPath = writeImage(dir, QStringLiteral("small.png"), {8, 8});
        cache.load(smallPath, {8, 8});
        QTRY_VERIFY(cache.contains(smallPath, {8, 8}));
        QVERIFY(!cache.contains(hugePath, huge));
        // The small one took the oldest's place, and only it.
        for (int i = 2; i < 5; ++i) {
            QVERIFY2(cache.contains(paths.at(i), pixels), qPrintable(paths.at(i)));
        }
    }

    // Pictures of a conversation left behind go some ten seconds after their bubbles do; the ones
    // shown stay, and nothing keeps looking once none is left to age.
    void picturesNobodyShowsAreLetGo()
    {
        using namespace std::chrono_literals;
        ScopedFakeClock time;
        QTemporaryDir dir;
        ScaledPictureCache &cache = ScaledPictureCache::instance();
        const QSize pixels(64, 64);
        const QString shownPath = writeImage(dir, QStringLiteral("shown.png"), pixels);
        const QString leftPath = writeImage(dir, QStringLiteral("left.png"), pixels);
        cache.load(shownPath, pixels);
        cache.load(leftPath, pixels);
        QTRY_VERIFY(cache.contains(shownPath, pixels) && cache.contains(leftPath, pixels));
        std::optional<QImage> shown = cache.cached(shownPath, pixels);
        QVERIFY(shown.has_value());

        cache.pictureReleased();
        time.clock.advance(7s);
        QVERIFY(cache.contains(leftPath, pixels));
        time.clock.advance(6s);
        QVERIFY(!cache.contains(leftPath, pixels));
        QVERIFY(cache.contains(shownPath, pixels));
        time.clock.advance(60s);
        QVERIFY(cache.contains(shownPath, pixels));

        shown.reset();
        cache.pictureReleased();
        time.clock.advance(30s);
        QVERIFY(!cache.contains(shownPath, pixels));
        QCOMPARE(time.clock.pendingTimers(), 0);
    }

    // A bubble whose picture moves to another file of its message (sent, or downloaded and
    // decrypted) keeps no copy of the old one that nobody will ask for again.
    void aBubbleMovingToAnotherFileForgetsTheOldPicture()
    {
        const QString first = writeImage(_dir, QStringLiteral("moving-1.png"), {400, 300});
        const QString second = writeImage(_dir, QStringLiteral("moving-2.png"), {400, 300});
        _source->files.insert(QStringLiteral("img-first"), first);
        _source->files.insert(QStringLiteral("img-second"), second);
        BubblePicture bubble;
        bubble.setSource(_source.get());
        bubble.setAutoDownloadPhotos(true);
        bubble.setMaxWidth(260);
        bubble.setMediaRef(QStringLiteral("img-first"));
        QTRY_VERIFY(!bubble.picture().isNull());
        const QSize pixels = bubble.picture().size();
        ScaledPictureCache &cache = ScaledPictureCache::instance();
        QVERIFY(cache.contains(first, pixels));

        bubble.setMediaRef(QStringLiteral("img-second"));
        QTRY_VERIFY(cache.contains(second, pixels));
        QVERIFY(!cache.contains(first, pixels));
    }

private:
    static quint32 crc32(const QByteArray &data)
    {
        quint32 crc = 0xffffffffu;
        for (const char byte : data) {
            crc ^= quint8(byte);
            for (int bit = 0; bit < 8; ++bit) {
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
            }
        }
        return ~crc;
    }

    QTemporaryDir _dir;
    std::unique_ptr<FakeMessageMediaSource> _source;
};

TALVO_TEST_MAIN(TestImagePreview)
#include "tst_imagepreview.moc"
