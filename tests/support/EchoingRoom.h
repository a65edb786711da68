#pragma once

#include "calls/rtc/AudioOutput.h"

#include <chrono>
#include <memory>
#include <vector>

typedef struct _GstElement GstElement;

// A room where the loudspeaker is heard by the microphone: what the calls play comes back in the
// capture a fixed time later (the sound's way and the devices' buffers) at the level it was played.
// The room is the calls' audio output; its microphone is the source a test capture takes.
class EchoingRoom final : public AudioOutput
{
public:
    static constexpr std::chrono::milliseconds echoDelay{60};

    EchoingRoom();

    GstElement *createSink() override;
    // A live microphone (48 kHz mono) that hears the room: silence plus what was played.
    GstElement *microphone();
    // The loudness (root mean square) of each 200 ms played so far, oldest first.
    std::vector<double> playedLevels() const;

    struct State;

private:
    std::shared_ptr<State> _state;
};
