#include "FakeMessageMediaSource.h"
#include "platform/AsyncTask.h"
#include "support/TestRegistry.h"
#include "ui/message/VoiceMessagePreviewViewModel.h"

#include <QSignalSpy>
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

    void readsZeroOverZeroBeforePlaying() { QCOMPARE(_card->timeLabel(), QStringLiteral("0:00 / 0:00")); }

    void firstTapLoadsOnceThenPlaysFromTheStart()
    {
        _source->holdFileLoads = true;
        _card->togglePlayback();
        QVERIFY(_card->isLoading());
        _card->togglePlayback(); // a second tap while loading does nothing
        QTRY_COMPARE(_source->heldCount(), 1);
        _source->release();
        QTRY_VERIFY(!_card->isLoading());
        QCOMPARE(_source->callCount(QStringLiteral("media:v1:voice-note.m4a")), 1);
        QCOMPARE(_player->calls, QStringList{QStringLiteral("play:/tmp/v1.m4a")});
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

    void failedLoadReturnsToIdle()
    {
        _source->failingFiles.insert(QStringLiteral("v1"));
        _card->togglePlayback();
        QTRY_VERIFY(!_card->isLoading());
        QVERIFY(_player->calls.isEmpty());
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
