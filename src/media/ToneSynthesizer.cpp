#include "media/ToneSynthesizer.h"

#include <cmath>
#include <numbers>

namespace {

// A sine tone with a short linear attack and an exponential fade, added into out from offset.
void addTone(QList<float> &out, int sampleRate, double startSeconds, double seconds, double frequency, double amplitude,
             double fadeRate)
{
    const qsizetype offset = qsizetype(startSeconds * sampleRate);
    const qsizetype count = qsizetype(seconds * sampleRate);
    const double attack = 0.004 * sampleRate;
    if (out.size() < offset + count) {
        out.resize(offset + count, 0.0f);
    }
    for (qsizetype i = 0; i < count; ++i) {
        const double t = double(i) / sampleRate;
        const double envelope = std::min(1.0, i / attack) * std::exp(-fadeRate * t);
        // The last millisecond ramps to zero so that the tone ends without a crack.
        const double tail = std::min(1.0, double(count - i) / (0.001 * sampleRate));
        out[offset + i] += float(amplitude * envelope * tail * std::sin(2 * std::numbers::pi * frequency * t));
    }
}

} // namespace

QList<float> ToneSynthesizer::samples(InterfaceSound sound, int sampleRate)
{
    QList<float> out;
    switch (sound) {
    case InterfaceSound::click:
        addTone(out, sampleRate, 0.0, 0.030, 2200.0, 0.35, 160.0);
        break;
    case InterfaceSound::alert:
        // Two chime notes, a fifth apart.
        addTone(out, sampleRate, 0.0, 0.30, 880.0, 0.30, 9.0);
        addTone(out, sampleRate, 0.16, 0.45, 1318.5, 0.30, 7.0);
        break;
    }
    return out;
}
