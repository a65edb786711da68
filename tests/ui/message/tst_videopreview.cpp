/*
 * Drives VideoMessagePreviewViewModel and VideoPlaybackCopies against a fake media source and
 * checks when a private playback copy appears on disk and when it goes away. One real clip is
 * generated for the whole run, while init() gives every test a fresh profile and source. Some
 * tests hold the load inside the source, so they can act between the tap and its result.
 * Asynchronous results are awaited through the event loop, and copies are found by their playback_
 * prefix under the profile root.
 */
#include "FakeMessageMediaSource.h"
#include "platform/AsyncTask.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "ui/message/VideoMessagePreviewViewModel.h"
#include "ui/message/VideoPlaybackCopies.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestVideoPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // One second of test picture as VP8 in WebM, made by GStreamer.
        _video = _dir.filePath(QStringLiteral("clip.webm"));
        // Blocks until the pipeline ends. A missing tool gives a negative status, which fails here
        // and keeps the tests from running without a clip.
        const int status = QProcess::execute(
            QStringLiteral("gst-launch-1.0"),
            {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=10"), QStringLiteral("!"),
             QStringLiteral("video/x-raw,width=160,height=90"), QStringLiteral("!"), QStringLiteral("vp8enc"),
             QStringLiteral("!"), QStringLiteral("webmmux"), QStringLiteral("!"), QStringLiteral("filesink"),
             QStringLiteral("location=") + _video});
        QCOMPARE(status, 0);
    }

    void init()
    {
        // Some tests make loads fail on purpose, so uncaught errors are ignored until cleanup()
        // installs an empty handler.
        installUncaughtAsyncErrorHandler([](const QString &, const QString &) {});
        _profile = std::make_unique<TemporaryProfile>();
        _source = std::make_unique<FakeMessageMediaSource>();
        _source->files.insert(QStringLiteral("vid"), _video);
    }

    void cleanup()
    {
        // Previews get a raw pointer to this source; they are locals of the tests, so they are
        // gone by now.
        _source.reset();
        _profile.reset();
        installUncaughtAsyncErrorHandler({});
    }

    void doubleTapPreparesOnceAndPlaysFromAPrivateCopy()
    {
        VideoMessagePreviewViewModel preview;
        preview.setSource(_source.get());
        preview.setMediaRef(QStringLiteral("vid"));
        preview.setAttachmentRef(QStringLiteral("vid"));
        preview.setNameHint(QStringLiteral("../../holiday clip.webm"));
        // Keeps the first load pending, so the second tap arrives while the first is still being
        // prepared.
        _source->holdFileLoads = true;
        preview.togglePlayback();
        preview.togglePlayback();
        QTRY_COMPARE(_source->heldCount(), 1);
        _source->release();
        // Waiting for either outcome ends the wait early on a failure; the next check tells them
        // apart.
        QTRY_VERIFY(preview.isReady() || preview.hasFailed());
        QVERIFY(preview.isReady());
        QCOMPARE(preview.preparations(), 1);
        // The hint "../../holiday clip.webm" must reach the source as "holiday clip.webm", without
        // its folder parts.
        QCOMPARE(_source->callCount(QStringLiteral("video:vid:holiday clip.webm")), 1);
        const QString copy = preview.playbackCopy();
        QVERIFY(copy.startsWith(_profile->root()));
        QVERIFY(QFileInfo(copy).fileName().startsWith(QStringLiteral("playback_")));
        QCOMPARE(QFileInfo(copy).suffix(), QStringLiteral("webm"));
        QVERIFY(QFileInfo::exists(copy));

        // Another attachment: the old player goes, with its copy and emptied folder.
        preview.setAttachmentRef(QStringLiteral("other"));
        // Checked without waiting: the copy must be gone by the time the setter returns.
        QVERIFY(!QFileInfo::exists(copy));
        QVERIFY(!QFileInfo::exists(QFileInfo(copy).absolutePath()));
        QVERIFY(!preview.isReady());
    }

    void tapAfterAFailureTriesAgain()
    {
        _source->failingFiles.insert(QStringLiteral("vid"));
        VideoMessagePreviewViewModel preview;
        preview.setSource(_source.get());
        preview.setMediaRef(QStringLiteral("vid"));
        preview.setAttachmentRef(QStringLiteral("vid"));
        preview.togglePlayback();
        QTRY_VERIFY(preview.hasFailed());
        _source->failingFiles.clear();
        preview.togglePlayback();
        QTRY_VERIFY(preview.isReady() || !preview.isLoading());
        QTRY_VERIFY(preview.isReady());
        QVERIFY(!preview.hasFailed());
        // The failed attempt counts too: one preparation for each of the two taps.
        QCOMPARE(preview.preparations(), 2);
    }

    void unplayableFileFailsAndLeavesNoCopy()
    {
        const QString junk = _dir.filePath(QStringLiteral("junk.mp4"));
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a video at all");
        file.close();
        // Registered and not marked as failing, so the failure has to come from the file's
        // contents, after the fetch.
        _source->files.insert(QStringLiteral("junk"), junk);
        VideoMessagePreviewViewModel preview;
        preview.setSource(_source.get());
        preview.setMediaRef(QStringLiteral("junk"));
        preview.setAttachmentRef(QStringLiteral("junk"));
        preview.togglePlayback();
        QTRY_VERIFY(preview.hasFailed());
        QVERIFY(preview.playbackCopy().isEmpty());
        QDirIterator files(_profile->root(), {QStringLiteral("playback_*")}, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY(!files.hasNext());
    }

    // A fetch that fails after the bubble went touches nothing of it (ASan sees a use after free).
    void aFetchFailingAfterTheBubbleWentIsDropped()
    {
        _source->failingFiles.insert(QStringLiteral("vid"));
        _source->holdFileLoads = true;
        auto preview = _preview(QStringLiteral("vid"));
        preview->togglePlayback();
        QTRY_COMPARE(_source->heldCount(), 1);
        // Destroys the preview while its fetch is still held, so the failure arrives with no
        // receiver left.
        preview.reset();
        _source->release();
        _drainPostedEvents();
        QVERIFY(_copies().isEmpty());
    }

    // A bubble scrolled away while its video opens takes the player and its copy with it.
    void aBubbleGoneWhileItsVideoOpensLeavesNoCopy()
    {
        _source->holdFileLoads = true;
        auto preview = _preview(QStringLiteral("vid"));
        preview->togglePlayback();
        QTRY_COMPARE(_source->heldCount(), 1);
        _source->release();
        // Runs after the released load went on to copy the file and open a player on it.
        bool copiedWhenClosed = false;
        QMetaObject::invokeMethod(
            this,
            [&] {
                // Still loading with a copy on disk means the player is being opened. The result
                // is stored because a QVERIFY in here would only leave the lambda.
                copiedWhenClosed = !_copies().isEmpty() && preview->isLoading();
                preview.reset();
            },
            Qt::QueuedConnection);
        QTRY_VERIFY(!preview);
        // Without this, closing before any copy was made would also pass the last check.
        QVERIFY(copiedWhenClosed);
        QTRY_VERIFY(_copies().isEmpty());
    }

    void leftoversOfAnEarlierRunAreRemoved()
    {
        // Made without a preview, so no view model is there to remove it.
        const QString copy = TestAsync::run(VideoPlaybackCopies::make(QStringLiteral("old"), _video));
        QVERIFY(QFileInfo::exists(copy));
        TestAsync::run(VideoPlaybackCopies::removeLeftovers());
        QVERIFY(!QFileInfo::exists(copy));
    }

private:
    std::unique_ptr<VideoMessagePreviewViewModel> _preview(const QString &ref)
    {
        auto preview = std::make_unique<VideoMessagePreviewViewModel>();
        preview->setSource(_source.get());
        preview->setMediaRef(ref);
        preview->setAttachmentRef(ref);
        return preview;
    }

    // Searches the disk anew on each call, subfolders included, so it can be polled.
    QStringList _copies() const
    {
        QStringList found;
        QDirIterator files(_profile->root(), {QStringLiteral("playback_*")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            found.append(files.next());
        }
        return found;
    }

    // Returns once everything posted before it has run.
    void _drainPostedEvents()
    {
        // Queued calls run in posting order. If an earlier event posts another one while running,
        // that one lands behind this marker and is not waited for.
        bool drained = false;
        QMetaObject::invokeMethod(this, [&drained] { drained = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(drained);
    }

    QTemporaryDir _dir;
    QString _video;
    std::unique_ptr<TemporaryProfile> _profile;
    std::unique_ptr<FakeMessageMediaSource> _source;
};

TALVO_TEST_MAIN(TestVideoPreview)
#include "tst_videopreview.moc"
