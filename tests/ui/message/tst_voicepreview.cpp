#include "FakeMessageMediaSource.h"
#include "platform/AsyncTask.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"
#include "support/TestWav.h"
#include "ui/message/VoiceMessagePreviewViewModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Records what the card asks of its player; the test plays the player's part.
class FakeVoicePlayer : public VoicePlayer
{
public:
    QStringList calls;

    void play(const QString &localPath) override { calls.append(QStringLiteral("play:") + localPath); }
    void pause() override { calls.append(QStringLiteral("pause")); }
    void resume() override { calls.append(QStringLiteral("resume")); }
    void stop() override { calls.append(QStringLiteral("stop")); }
};

// Throws before it hands back a task, as a source whose operations are not coroutines does.
class ThrowingAtCallSource : public FakeMessageMediaSource
{
public:
    QCoro::Task<std::optional<LocalMediaEntry>> mediaEntry(QString mediaRef) override
    {
        calls.append(QStringLiteral("entry:") + mediaRef);
        throw std::runtime_error("entry unreadable");
    }

    QCoro::Task<QString> loadMediaFile(QString mediaRef, QString nameHint) override
    {
        calls.append(QStringLiteral("media:") + mediaRef + QLatin1Char(':') + nameHint);
        throw std::runtime_error("media unavailable");
    }
};

// A note on this device, as the store names it: the entry's local path.
LocalMediaEntry storedAt(const QString &mediaRef, const QString &path)
{
    return LocalMediaEntry({.mediaRef = mediaRef, .localPath = path});
}

} // namespace

class TestVoicePreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // A failed load goes to the uncaught-error handler; the tests look at the card only.
        installUncaughtAsyncErrorHandler([](const QString &, const QString &) {});
        _source = std::make_unique<FakeMessageMediaSource>();
        _source->files.insert(QStringLiteral("v1"), QStringLiteral("/tmp/v1.m4a"));
        auto player = std::make_unique<FakeVoicePlayer>();
        _player = player.get();
        _card = std::make_unique<VoiceMessagePreviewViewModel>(std::move(player));
        _card->setSource(_source.get());
        _card->setMediaRef(QStringLiteral("v1"));
    }

    // A note that is not on this device is neither fetched nor decrypted while its card shows: it
    // reads 0:00 / 0:00 until the first tap fetches it. Its length, once read, shows on a card made
    // again without asking anything.
    void aNoteNotOnTheDeviceIsFetchedOnlyOnTheFirstTap()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("note.wav"));
        TestFiles::write(path, TestWav::pcm8(75'000, 75'000));
        const QString ref = QStringLiteral("elsewhere");
        _source->files.insert(ref, path);
        _card->setMediaRef(ref);
        QCoreApplication::processEvents();
        QCOMPARE(_source->callCount(QStringLiteral("media:")), 0);
        QTRY_COMPARE(_source->callCount(QStringLiteral("entry:") + ref), 1);
        QCOMPARE(_source->callCount(QStringLiteral("media:")), 0);
        QCOMPARE(_card->timeLabel(), QStringLiteral("0:00 / 0:00"));
        QVERIFY(!_card->isLoading());

        _card->togglePlayback();
        QTRY_VERIFY(!_card->isLoading());
        QCOMPARE(_source->callCount(QStringLiteral("media:") + ref + QStringLiteral(":voice-note")), 1);
        QCOMPARE(_player->calls.last(), QStringLiteral("play:") + path);
        QCOMPARE(_card->timeLabel(), QStringLiteral("0:00 / 1:15"));

        VoiceMessagePreviewViewModel again(std::make_unique<FakeVoicePlayer>());
        again.setSource(_source.get());
        again.setMediaRef(ref);
        QCOMPARE(again.timeLabel(), QStringLiteral("0:00 / 1:15"));
        QCOMPARE(_source->callCount(QStringLiteral("entry:") + ref), 1);
        QCOMPARE(_source->callCount(QStringLiteral("media:")), 1);
    }

    // A note whose file is already here (the user's own, one played before) shows its length from
    // the file's WAV header before anything plays, without a fetch; a recording whose header was
    // never completed by the bytes it holds.
    void aNoteOnTheDeviceShowsItsLengthFromItsHeader_data()
    {
        QTest::addColumn<quint32>("declared");
        QTest::addColumn<QString>("label");
        QTest::newRow("complete header") << quint32(75'000) << "0:00 / 1:15";
        QTest::newRow("header never completed") << quint32(0) << "0:00 / 1:15";
    }
    void aNoteOnTheDeviceShowsItsLengthFromItsHeader()
    {
        QFETCH(quint32, declared);
        QTemporaryDir dir;
        // 1000 bytes a second, 75 s of them.
        const QString path = dir.filePath(QStringLiteral("note.wav"));
        const QByteArray oddChunk = "LIST" + QByteArray("\x03\0\0\0", 4) + "abc" + QByteArray(1, '\0');
        TestFiles::write(path, TestWav::pcm8(75'000, declared, oddChunk)); // an odd chunk before the format
        // A reference of each row's own: what a header gave is remembered by reference.
        const QString ref = QStringLiteral("here-") + QString::fromLatin1(QTest::currentDataTag());
        _source->entries.insert(ref, storedAt(ref, path));
        _card->setMediaRef(ref);
        QFETCH(QString, label);
        QTRY_COMPARE(_card->timeLabel(), label);
        QCOMPARE(_source->callCount(QStringLiteral("media:")), 0);
        QCOMPARE(_player->calls, QStringList{QStringLiteral("stop")}); // the earlier note's, nothing played

        // A card made again for the note, as a list scrolling back makes it, shows the length
        // without reading anything once more.
        VoiceMessagePreviewViewModel again(std::make_unique<FakeVoicePlayer>());
        again.setSource(_source.get());
        again.setMediaRef(ref);
        QCOMPARE(again.timeLabel(), label);
        QCOMPARE(_source->callCount(QStringLiteral("entry:") + ref), 1);
        QCOMPARE(_source->callCount(QStringLiteral("media:")), 0);
    }

    // A file on the device without a readable header reads 0:00 / 0:00; that it has none is
    // remembered, so a card made again does not read it once more.
    void aFileWithoutAReadableHeaderIsReadOnce_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not a WAV") << QByteArray("\0\0\0 ftypM4A \0\0\0\0", 16);
        QTest::newRow("cut inside its header") << TestWav::pcm8(75'000, 75'000).left(30);
    }
    void aFileWithoutAReadableHeaderIsReadOnce()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("note"));
        TestFiles::write(path, bytes);
        const QString ref = QStringLiteral("headerless-") + QString::fromLatin1(QTest::currentDataTag());
        _source->entries.insert(ref, storedAt(ref, path));
        _card->setMediaRef(ref);
        QCoreApplication::processEvents();
        QCOMPARE(_source->callCount(QStringLiteral("media:")), 0);
        QTRY_COMPARE(_source->callCount(QStringLiteral("entry:") + ref), 1);
        QCOMPARE(_card->timeLabel(), QStringLiteral("0:00 / 0:00"));

        VoiceMessagePreviewViewModel again(std::make_unique<FakeVoicePlayer>());
        again.setSource(_source.get());
        again.setMediaRef(ref);
        QCoreApplication::processEvents();
        QCOMPARE(again.timeLabel(), QStringLiteral("0:00 / 0:00"));
        QCOMPARE(_source->callCount(QStringLiteral("entry:") + ref), 1);
        QCOMPARE(_source->callCount(QStringLiteral("media:")), 0);
    }

    // The first tap fetches the note once; a second tap while it loads does nothing.
    void aSecondTapWhileTheNoteLoadsStartsNothing()
    {
        _source->holdFileLoads = true;
        _source->files.insert(QStringLiteral("v2"), QStringLiteral("/tmp/v2.m4a"));
        _card->setMediaRef(QStringLiteral("v2"));
        _card->togglePlayback();
        QVERIFY(_card->isLoading());
        QTRY_COMPARE(_source->heldCount(), 1);
        _card->togglePlayback();
        _source->release();
        QTRY_VERIFY(!_card->isLoading());
        QCOMPARE(_source->callCount(QStringLiteral("media:v2:voice-note")), 1);
        QCOMPARE(_player->calls.last(), QStringLiteral("play:/tmp/v2.m4a"));
        QCOMPARE(_player->calls.count(QStringLiteral("play:/tmp/v2.m4a")), 1);
    }

    void showsPositionOverLengthAndFollowsThePosition()
    {
        Q_EMIT _player->durationChanged(61 * 60 * 1000);
        Q_EMIT _player->positionChanged(7000);
        QCOMPARE(_card->timeLabel(), QStringLiteral("0:07 / 61:00"));
        Q_EMIT _player->durationChanged(0);
        QCOMPARE(_card->timeLabel(), QStringLiteral("0:07 / 0:07"));
    }

    void pauseResumeAndReplayWithoutReloading()
    {
        _card->togglePlayback();
        QTRY_VERIFY(!_card->isLoading());
        Q_EMIT _player->stateChanged(VoicePlayer::State::playing);
        _card->togglePlayback();
        Q_EMIT _player->stateChanged(VoicePlayer::State::paused);
        _card->togglePlayback();
        Q_EMIT _player->stateChanged(VoicePlayer::State::completed);
        _card->togglePlayback();
        QTRY_COMPARE(_player->calls.size(), 4);
        QCOMPARE(_player->calls, (QStringList{QStringLiteral("play:/tmp/v1.m4a"), QStringLiteral("pause"),
                                             QStringLiteral("resume"), QStringLiteral("play:/tmp/v1.m4a")}));
        QCOMPARE(_source->callCount(QStringLiteral("media:")), 1);
    }

    void stopResetsThePosition()
    {
        Q_EMIT _player->durationChanged(75000);
        Q_EMIT _player->positionChanged(30000);
        Q_EMIT _player->stateChanged(VoicePlayer::State::stopped);
        QCOMPARE(_card->timeLabel(), QStringLiteral("0:00 / 1:15"));
        QCOMPARE(_card->progress(), 0.0);
    }

    // A note that cannot be had shows nothing of it and reports nothing while its card shows; a
    // tap returns the card to idle, hands the error to the program's handler and tries again on the
    // next tap. A source that throws before it hands back a task is taken the same way.
    void failedLoadReturnsToIdle_data()
    {
        QTest::addColumn<bool>("beforeItsTask");
        QTest::newRow("failing through its task") << false;
        QTest::newRow("throwing before its task") << true;
    }
    void failedLoadReturnsToIdle()
    {
        QFETCH(bool, beforeItsTask);
        QStringList reported;
        installUncaughtAsyncErrorHandler([&reported](const QString &where, const QString &) { reported.append(where); });
        if (beforeItsTask) {
            _source = std::make_unique<ThrowingAtCallSource>();
        } else {
            _source->failingFiles.insert(QStringLiteral("v3"));
            _source->failingEntries.insert(QStringLiteral("v3"));
        }
        _card->setSource(_source.get());
        _card->setMediaRef(QStringLiteral("v3"));
        QCoreApplication::processEvents();
        QCOMPARE(reported, QStringList());
        QCOMPARE(_source->callCount(QStringLiteral("media:v3:")), 0);
        QTRY_COMPARE(_source->callCount(QStringLiteral("entry:v3")), 1);
        QCOMPARE(reported, QStringList());
        QCOMPARE(_card->timeLabel(), QStringLiteral("0:00 / 0:00"));

        for (int tap = 1; tap <= 2; ++tap) {
            _card->togglePlayback();
            QTRY_COMPARE(reported.size(), tap);
            QTRY_VERIFY(!_card->isLoading());
            QCOMPARE(_source->callCount(QStringLiteral("media:v3:")), tap);
        }
        QCOMPARE(reported, (QStringList{QStringLiteral("message.voice"), QStringLiteral("message.voice")}));
        QCOMPARE(_player->calls, QStringList{QStringLiteral("stop")});
        QVERIFY(!_card->isPlaying());
        QCOMPARE(_card->timeLabel(), QStringLiteral("0:00 / 0:00"));
    }

    void anotherNoteStopsAndForgetsTheFile()
    {
        _card->togglePlayback();
        QTRY_VERIFY(!_card->isLoading());
        _source->files.insert(QStringLiteral("v2"), QStringLiteral("/tmp/v2.m4a"));
        _card->setMediaRef(QStringLiteral("v2"));
        QCOMPARE(_player->calls.last(), QStringLiteral("stop"));
        _card->togglePlayback();
        QTRY_COMPARE(_player->calls.last(), QStringLiteral("play:/tmp/v2.m4a"));
    }

    void cleanup()
    {
        _card.reset();
        _source.reset();
        installUncaughtAsyncErrorHandler({});
    }

private:
    std::unique_ptr<FakeMessageMediaSource> _source;
    std::unique_ptr<VoiceMessagePreviewViewModel> _card;
    FakeVoicePlayer *_player = nullptr;
};

TALVO_TEST_GUILESS_MAIN(TestVoicePreview)
#include "tst_voicepreview.moc"
