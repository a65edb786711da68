#pragma once

#include "media/SoundSink.h"

// Plays the interface sounds on the default audio output through Qt Multimedia.
class QtSoundSink final : public SoundSink
{
public:
    QCoro::Task<> play(InterfaceSound sound) override;
};
