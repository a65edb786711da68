#pragma once

#include "calls/rtc/AudioOutput.h"

#include <QList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

typedef struct _GstElement GstElement;

// Listening to received audio in tests and in the development server: raw audio as 48 kHz mono
// samples, its level, and which tones it carries.
namespace AudioListening {

constexpr int sampleRate = 48000;

// A sink element for raw audio in any format that plays in real time and hands its samples, as 48 kHz
// mono floats, to `onSamples` on GStreamer's threads.
GstElement *makeSampleSink(std::function<void(const float *samples, int count)> onSamples);

// The root mean square of the samples (0 for none).
double rms(const float *samples, int count);

// How much of the samples' energy lies at `frequency` (Goertzel's algorithm): about 1 for a pure tone
// of that frequency, near 0 for silence, noise or another tone.
double toneShare(const float *samples, int count, double frequency);

} // namespace AudioListening

// Plays received audio into sinks that keep each received track's newest samples, so that a test can
// ask which tones arrive. Judged over 200 ms windows, with generous thresholds: a tone counts when
// over a third of a window's energy lies at its frequency and the window is not near silence.
class ListeningAudioOutput : public AudioOutput
{
public:
    static constexpr int windowSamples = AudioListening::sampleRate / 5;

    GstElement *createSink() override;

    // Whether the tone is heard on some track: nothing until a track has a full window of audio that
    // came after the last forget(); then true when any such track carries the tone, false otherwise.
    std::optional<bool> hearsTone(double frequency) const;
    // Only audio that comes from now on counts.
    void forget();
    // Received tracks so far.
    int trackCount() const;

private:
    struct Track
    {
        std::vector<float> window; // the newest samples, oldest first
        int fresh = 0;             // samples that came since the last forget()
    };
    struct State
    {
        mutable std::mutex mutex;
        std::vector<Track> tracks;
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
};
