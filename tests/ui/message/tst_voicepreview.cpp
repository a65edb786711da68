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

    // The note is fetched as the card shows; a file whose length cannot be read reads 0:00 / 0:00
    // until the player tells it.
    void fetchesTheNoteAtOnceAndReadsZeroWithoutALength()
    {
        QCOMPARE(_source->callCount(QStringLiteral("media:v1:voice-note")), 1);
        QCOMPARE(_card->timeLabel(), QStringLiteral("0:00 / 0:00"));
        QVERIFY(!_card->isLoading());
        QVERIFY(_player->calls.isEmpty());
    }

    // The length reads from the note's WAV header before anything plays, a recording whose header
    // was never completed by the bytes it holds.
    void showsTheLengthFromTheWavHeaderBeforePlaying_data()
    {
        QTest::addColumn<quint32>("declared");
        QTest::addColumn<QString>("label");
        QTest::newRow("complete header") << quint32(75'000) << "0:00 / 1:15";
        QTest::newRow("header never completed") << quint32(0) << "0:00 / 1:15";
    }
    void showsTheLengthFromTheWavHeaderBeforePlaying()
    {
        QFETCH(quint32, declared);
        QTemporaryDir dir;
        // 1000 bytes a second, 75 s of them.
        const QString path = dir.filePath(QStringLiteral("note.wav"));
        const QByteArray oddChunk = "LIST" + QByteArray("\x03\0\0\0", 4) + "abc" + QByteArray(1, '\0');
        TestFiles::write(path, TestWav::pcm8(75'000, declared, oddChunk)); // an odd chunk before the format
        // A reference of each row's own: a length once read is remembered by reference.
        const QString ref = QStringLiteral("w-") + QString::fromLatin1(QTest::currentDataTag());
        _source->files.insert(ref, path);
        _card->setMediaRef(ref);
        QFETCH(QString, label);
        QTRY_COMPARE(_card->timeLabel(), label);
        QCOMPARE(_player->calls, QStringList{QStringLiteral("stop")}); // the earlier note's, nothing played

        // A card made again for the note, as a list scrolling back makes it, shows the length
        // without fetching the note once more.
        VoiceMessagePreviewViewModel again(std::make_unique<FakeVoicePlayer>());
        again.setSource(_source.get());
        again.setMediaRef(ref);
        QCOMPARE(again.timeLabel(), label);
        QCOMPARE(_source->callCount(QStringLiteral("media:") + ref), 1);
    }

    // A tap while the note is still being fetched waits for that same fetch, once.
    void aTapDuringTheFetchWaitsForItThenPlaysFromTheStart()
    {
        _source->holdFileLoads = true;
        _source->files.insert(QStringLiteral("v2"), QStringLiteral("/tmp/v2.m4a"));
        _card->setMediaRef(QStringLiteral("v2"));
        QTRY_COMPARE(_source->heldCount(), 1);
        _card->togglePlayback();
        QVERIFY(_card->isLoading());
        _card->togglePlayback(); // a second tap while loading does nothing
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

    // A note that cannot be had shows nothing of it, and a tap tries again (and fails again).
    void failedLoadReturnsToIdle()
    {
        _source->failingFiles.insert(QStringLiteral("v3"));
        _card->setMediaRef(QStringLiteral("v3"));
        QTRY_COMPARE(_source->callCount(QStringLiteral("media:v3:")), 1);
        _card->togglePlayback();
        QTRY_VERIFY(!_card->isLoading());
        QCOMPARE(_source->callCount(QStringLiteral("media:v3:")), 2);
        QCOMPARE(_player->calls, QStringList{QStringLiteral("stop")});
        QVERIFY(!_card->isPlaying());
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
