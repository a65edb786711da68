#pragma once

#include "media/SoundSink.h"

#include <QList>

// The program's own interface sounds, made from sine tones: samples from -1 to 1 at the given
// rate, mono.
class ToneSynthesizer
{
public:
    static QList<float> samples(InterfaceSound sound, int sampleRate);
};
