/*
 * Drives the shared SoundService with a sink that records sounds instead of playing them. Every
 * test begins with a reset service, reset preferences and a new sink, then calls the service and
 * reads what the sink recorded. The table covers the conditions that silence a sound: no
 * initialization, an app in the background, or a preference turned off. The ringing tests run on a
 * fake clock, so repeats and leftover timers can be checked without waiting. The last two tests
 * look at the generated samples and at the Qt sink itself.
 */
#include "media/QtSoundSink.h"
#include "media/SoundService.h"
#include "media/ToneSynthesizer.h"
#include "platform/TalvoError.h"
#include "platform/Wakeup.h"
#include "settings/NotificationPreferencesStore.h"
#include "support/FakeClock.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QRegularExpression>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Records what would have sounded; can fail, or hold a sound's start until released.
class FakeSoundSink final : public SoundSink
{
public:
    // Filled only after the hold and the failure check, so it lists sounds that completed, in
    // order.
    QList<InterfaceSound> played;
    bool failing = false;
    bool holding = false;

    QCoro::Task<> play(InterfaceSound sound) override
    {
        // A loop rather than a single check: a play that wakes while holding is still set goes
        // back to waiting.
        while (holding) {
            co_await _release.wait();
        }
        if (failing) {
            throw TalvoError(QStringLiteral("device busy"));
        }
        played.append(sound);
    }

    void release()
    {
        // The flag has to be cleared before the wakeup, or the resumed play would find it set and
        // wait again.
        holding = false;
        _release.notify();
    }

private:
    Wakeup _release;
};

using Sounds = QList<InterfaceSound>;
const Sounds click{InterfaceSound::click};
const Sounds alert{InterfaceSound::alert};

} // namespace

Q_DECLARE_METATYPE(NotificationPreferences::Changes)

class TestSoundService : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TemporaryProfile> _profile;
    // Shared with the service, so the test can read the record while the service plays through the
    // same object.
    std::shared_ptr<FakeSoundSink> _sink;
    // One instance serves the whole process, so its state would carry over from test to test
    // without the resets in init and cleanup.
    SoundService &_sounds = SoundService::instance();

private Q_SLOTS:
    // Qt Test calls this before every row of a table too, so preferences changed by one row do not
    // reach the next.
    void init()
    {
        _profile = std::make_unique<TemporaryProfile>();
        NotificationPreferencesStore::instance().resetForTesting();
        _sounds.resetForTesting();
        _sink = std::make_shared<FakeSoundSink>();
        _sounds.setSinkForTesting(_sink);
    }

    void cleanup()
    {
        _sounds.resetForTesting();
        _profile.reset();
    }

    void gates_data()
    {
        QTest::addColumn<bool>("initialized");
        QTest::addColumn<bool>("appActive");
        QTest::addColumn<NotificationPreferences::Changes>("preferences");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<Sounds>("expected");

        // Sets no field and so leaves the freshly reset preferences as they are, with all sounds
        // on.
        const NotificationPreferences::Changes all;
        // The app is active and every preference is on, so the missing initialize call alone
        // explains the silence.
        for (const char *operation : {"playMessage", "playSend", "playTrash", "playCallRingtone", "playCallAlertOnce"}) {
            QTest::addRow("silent before initialize: %s", operation) << false << true << all << operation << Sounds();
        }
        QTest::newRow("message") << true << true << all << "playMessage" << click;
        // Being in the background silences only the message sound. The send, trash, alert and
        // ringing rows with an inactive app still expect theirs.
        QTest::newRow("message in the background") << true << false << all << "playMessage" << Sounds();
        QTest::newRow("send in the background") << true << false << all << "playSend" << click;
        QTest::newRow("trash in the background") << true << false << all << "playTrash" << click;
        // This preference governs both send and trash. The message row shows that it does not
        // reach incoming sounds.
        const NotificationPreferences::Changes outgoingOff{.outgoingSoundEnabled = false};
        QTest::newRow("outgoing off: send") << true << true << outgoingOff << "playSend" << Sounds();
        QTest::newRow("outgoing off: trash") << true << true << outgoingOff << "playTrash" << Sounds();
        QTest::newRow("outgoing off: message") << true << true << outgoingOff << "playMessage" << click;
        const NotificationPreferences::Changes incomingOff{.incomingSoundEnabled = false};
        QTest::newRow("incoming off: message") << true << true << incomingOff << "playMessage" << Sounds();
        QTest::newRow("incoming off: send") << true << true << incomingOff << "playSend" << click;
        const NotificationPreferences::Changes callOff{.callSoundEnabled = false};
        QTest::newRow("call sound off: ringing") << true << true << callOff << "playCallRingtone" << Sounds();
        QTest::newRow("call sound off: alert") << true << true << callOff << "playCallAlertOnce" << Sounds();
        // Alert and ringing share one sound. The ringing row expects it once, because the check
        // comes right after the first alert and before any repeat is due.
        QTest::newRow("alert") << true << false << all << "playCallAlertOnce" << alert;
        QTest::newRow("ringing") << true << false << all << "playCallRingtone" << alert;
    }

    void gates()
    {
        QFETCH(bool, initialized);
        QFETCH(bool, appActive);
        QFETCH(NotificationPreferences::Changes, preferences);
        QFETCH(QString, operation);
        QFETCH(Sounds, expected);
        TestAsync::run(NotificationPreferencesStore::instance().update(preferences));
        if (initialized) {
            _sounds.initialize();
        }
        _sounds.setAppActive(appActive);

        // Holds functions rather than tasks, because a QCoro task starts running as soon as it is
        // created and all five sounds would play.
        const QHash<QString, std::function<QCoro::Task<>()>> operations{
            {"playMessage", [this] { return _sounds.playMessage(); }},
            {"playSend", [this] { return _sounds.playSend(); }},
            {"playTrash", [this] { return _sounds.playTrash(); }},
            {"playCallRingtone", [this] { return _sounds.playCallRingtone(); }},
            {"playCallAlertOnce", [this] { return _sounds.playCallAlertOnce(); }}};
        // A row whose operation is not in the table yields an empty function, and calling it
        // throws.
        TestAsync::run(operations.value(operation)());
        QCOMPARE(_sink->played, expected);
    }

    void ringtoneRepeatsEveryTwoSecondsUntilStopped()
    {
        // The fake clock must be in place before the ringing starts, so that the repeat timer is
        // set on it.
        ScopedFakeClock fake;
        _sounds.initialize();
        TestAsync::run(_sounds.playCallRingtone());
        QCOMPARE(_sink->played.size(), 1);

        // The first alert sounded at 0 s without a wait, and this step brings the second at 2 s.
        fake.clock.advance(2s);
        QCOMPARE(_sink->played.size(), 2);
        // Both conditions are looked at when ringing starts, not at each repeat, so the alert at 4
        // s still sounds.
        TestAsync::run(NotificationPreferencesStore::instance().update({.callSoundEnabled = false}));
        _sounds.setAppActive(false);
        fake.clock.advance(1s);
        TestAsync::run(_sounds.playCallRingtone()); // already ringing: neither restarts nor adds a timer
        QCOMPARE(fake.clock.pendingTimers(), 1);
        // Now 4 s from the start. Had the repeated call at 3 s restarted the timer, the third
        // alert would come only at 5 s.
        fake.clock.advance(1s);
        QCOMPARE(_sink->played.size(), 3);

        _sounds.stopCallRingtone();
        QCOMPARE(fake.clock.pendingTimers(), 0);
        fake.clock.advance(10s);
        QCOMPARE(_sink->played.size(), 3);
        // Stopping when nothing rings must be harmless.
        _sounds.stopCallRingtone();

        // Without this, the preference turned off above would keep the new ringing from starting.
        TestAsync::run(NotificationPreferencesStore::instance().update({.callSoundEnabled = true}));
        TestAsync::run(_sounds.playCallRingtone());
        // The new ringing gave the fourth alert at once. The fifth is due a full 2000 ms later, so
        // at 1999 ms the count is still 4.
        fake.clock.advance(1999ms);
        QCOMPARE(_sink->played.size(), 4);
        fake.clock.advance(1ms);
        QCOMPARE(_sink->played, Sounds(5, InterfaceSound::alert));
    }

    void aStopWhileTheFirstAlertStartsEndsTheRinging()
    {
        ScopedFakeClock fake;
        _sounds.initialize();
        _sink->holding = true;
        // The sink holds the first alert, so the call is suspended inside it when the stop
        // arrives. Once resumed, it has to notice the stop and set no timer, or the phone would
        // ring on with nobody left to stop it.
        auto ringing = _sounds.playCallRingtone();
        _sounds.stopCallRingtone();
        _sink->release();
        TestAsync::run(std::move(ringing));
        QCOMPARE(fake.clock.pendingTimers(), 0);
        QVERIFY(!_sounds.isRinging());
    }

    void failuresAreLoggedNotThrown()
    {
        ScopedFakeClock fake;
        _sounds.initialize();
        _sink->failing = true;
        // Has to be registered before the call that logs. Qt Test fails the test if the message
        // never appears.
        QTest::ignoreMessage(QtWarningMsg, "playSend error: device busy");
        TestAsync::run(_sounds.playSend());
        QTest::ignoreMessage(QtWarningMsg, "playCallRingtone error: device busy");
        TestAsync::run(_sounds.playCallRingtone());
        // A first alert that fails ends the ringing, leaving no timer to repeat the failure every
        // two seconds.
        QCOMPARE(fake.clock.pendingTimers(), 0);
        QVERIFY(!_sounds.isRinging());
    }

    void initializeLogsOnce()
    {
        QTest::ignoreMessage(QtInfoMsg, "SoundService initialized");
        _sounds.initialize();
        _sounds.initialize();
    }

    void tonesAreShortAndInRange()
    {
        const QList<float> clickSamples = ToneSynthesizer::samples(InterfaceSound::click, 48000);
        const QList<float> alertSamples = ToneSynthesizer::samples(InterfaceSound::alert, 48000);
        // At 48000 samples a second this is 2400 samples, or 50 ms. The alert below must last
        // between 250 ms and one second.
        QVERIFY(clickSamples.size() < 48000 / 20);
        QVERIFY(alertSamples.size() < 48000 && alertSamples.size() > 48000 / 4);
        for (const auto &samples : {clickSamples, alertSamples}) {
            const auto [low, high] = std::minmax_element(samples.cbegin(), samples.cend());
            QVERIFY(*low >= -1.0f && *high <= 1.0f);
            // A peak above 0.1 rules out silence, and a last sample near zero means the tone fades
            // out instead of breaking off with a pop.
            QVERIFY(*high > 0.1f);
            QVERIFY(std::abs(samples.last()) < 0.01f);
        }
    }

    void theSystemSinkPlaysOrFailsCleanly()
    {
        QtSoundSink sink;
        // Either outcome passes, but an exception of another type is not caught here and fails the
        // test.
        try {
            TestAsync::run(sink.play(InterfaceSound::click));
        } catch (const TalvoError &) {
            // No audio output on this machine is a failure the service logs.
        }
    }
};

TALVO_TEST_GUILESS_MAIN(TestSoundService)
#include "tst_soundservice.moc"
