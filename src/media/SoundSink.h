#pragma once

#include <QCoroTask>

// The two interface sounds: a short click for messages, an alert for calls.
enum class InterfaceSound {
    click,
    alert,
};

// Where interface sounds are played. Tests put in a sink that only records.
class SoundSink
{
public:
    virtual ~SoundSink() = default;
    // Completes once the sound has started; throws when the sound facility fails.
    virtual QCoro::Task<> play(InterfaceSound sound) = 0;
};
