#pragma once

#include "calls/rtc/AudioOutput.h"

#include <functional>
#include <memory>

namespace devserver {

// Where the media room server plays a participant's decoded microphone: nowhere, measuring its level
// instead. The participant speaks from the first loud 20 ms on and stops after half a second of
// quiet (timed by the audio itself); each change goes to `changed` with the level (0 to 1), on
// GStreamer's threads.
class MediaRoomSpeechMeter : public AudioOutput
{
public:
    using Changed = std::function<void(bool speaking, float level)>;

    explicit MediaRoomSpeechMeter(Changed changed);

    GstElement *createSink() override;

    struct State;

private:
    std::shared_ptr<State> _state;
};

} // namespace devserver
