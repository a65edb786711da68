#include "calls/VoiceCallService.h"
#include "calls/rtc/PipelineTeardown.h"
#include "support/AudioListening.h"
#include "support/CallSignalRelay.h"
#include "support/EchoingRoom.h"
#include "support/TestAsync.h"
#include "support/TestIceServers.h"
#include "support/TestMediaSources.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

// A call into a room whose microphone hears its loudspeaker: the far side's voice (a tone) plays in
// the room and comes back through the microphone. The far side hears that echo only when the call's
// echo canceller is off.

namespace {

constexpr int callTimeoutMs = 30000;
const QString callId = QStringLiteral("call-1");

// The far side's ear: the loudness of each 200 ms it hears, with when it ended.
class LevelMeter final : public AudioOutput
{
public:
    struct Level
    {
        gint64 endUs;
        double rms;
    };

    GstElement *createSink() override
    {
        return AudioListening::makeSampleSink([state = _state](const float *samples, int count) {
            const std::lock_guard lock(state->mutex);
            state->window.insert(state->window.end(), samples, samples + count);
            constexpr size_t window = AudioListening::sampleRate / 5;
            while (state->window.size() >= window) {
                state->levels.push_back({g_get_monotonic_time(), AudioListening::rms(state->window.data(), int(window))});
                state->window.erase(state->window.begin(), state->window.begin() + window);
            }
        });
    }

    // The levels of what ended after `sinceUs`.
    std::vector<double> levelsSince(gint64 sinceUs) const
    {
        const std::lock_guard lock(_state->mutex);
        std::vector<double> found;
        for (const Level &level : _state->levels) {
            if (level.endUs > sinceUs) {
                found.push_back(level.rms);
            }
        }
        return found;
    }

private:
    struct State
    {
        std::mutex mutex;
        std::vector<float> window;
        std::vector<Level> levels;
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
};

double decibels(double ratio)
{
    return 20 * std::log10(ratio);
}

} // namespace

class TestEchoCancellation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(pipelineTeardownsInFlight(), 0, callTimeoutMs); }

    void theFarSideHearsItsEchoOnlyWithoutCancellation_data()
    {
        QTest::addColumn<bool>("cancelling");
        QTest::newRow("echo cancellation on") << true;
        QTest::newRow("echo cancellation off") << false;
    }

    void theFarSideHearsItsEchoOnlyWithoutCancellation()
    {
        QFETCH(bool, cancelling);
        CallSignalRelay relay;
        auto farSources = std::make_shared<TestMediaSourceFactory>();
        auto farEar = std::make_shared<LevelMeter>();
        auto room = std::make_shared<EchoingRoom>();
        auto roomSources = std::make_shared<TestMediaSourceFactory>();
        roomSources->setMicrophone([room] { return room->microphone(); });
        roomSources->setEchoCancellation(cancelling);
        const auto noSwitches = [] { return VoiceCallSwitches{}; };
        VoiceCallService far(relay.sendSignalFrom(CallSignalRelay::Side::caller),
                             VoiceCallServiceOptions{farSources, farEar, noSwitches});
        VoiceCallService inRoom(relay.sendSignalFrom(CallSignalRelay::Side::callee),
                                VoiceCallServiceOptions{roomSources, room, noSwitches});
        relay.join(&far, &inRoom);
        TestAsync::run(inRoom.attachCall(callId, TestIceServers::loopbackOnly(), false, CallMediaType::voice));
        TestAsync::run(far.attachCall(callId, TestIceServers::loopbackOnly(), true, CallMediaType::voice));

        // The far side's tone plays in the room.
        const auto playing = [&room] {
            const std::vector<double> levels = room->playedLevels();
            return !levels.empty() && levels.back() > 0.05;
        };
        QTRY_VERIFY_WITH_TIMEOUT(playing(), callTimeoutMs);
        const double played = room->playedLevels().back();
        // What comes back once the echo had time to arrive and the canceller time to adapt: judged
        // over a second (five windows) in a row.
        const gint64 settledUs = g_get_monotonic_time() + 1'000'000;
        double attenuation = 0;
        const auto judged = [&] {
            const std::vector<double> levels = farEar->levelsSince(settledUs);
            if (levels.size() < 5) {
                return false;
            }
            const auto last = levels.end() - 5;
            const double loudest = *std::max_element(last, levels.end());
            const double quietest = *std::min_element(last, levels.end());
            attenuation = decibels(played / std::max(cancelling ? loudest : quietest, 1e-6));
            return cancelling ? attenuation >= 20 : attenuation < 6;
        };
        // The canceller adapts to real sound in real time: on a loaded machine its audio runs
        // late, so it is given longer than the call took to start.
        QTRY_VERIFY2_WITH_TIMEOUT(judged(), qPrintable(QStringLiteral("echo %1 dB down").arg(attenuation)),
                                  4 * callTimeoutMs);
        TestAsync::run(far.dispose());
        TestAsync::run(inRoom.dispose());
    }
};

TALVO_TEST_GUILESS_MAIN(TestEchoCancellation)
#include "tst_echocancellation.moc"
