/*
 * Renders a sound to PCM for the default output and hands it to a Playback, which owns the sink,
 * the samples and the buffer between them. play() finishes once the output has started, not when
 * the sound ends. The Playback therefore lives on the heap and deletes itself when the sink goes
 * idle or stops, which needs a running Qt event loop.
 */
#include "media/QtSoundSink.h"

#include "media/ToneSynthesizer.h"
#include "platform/TalvoError.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

#include <cmath>
#include <limits>

namespace {

QAudioFormat outputFormat(const QAudioDevice &device)
{
    QAudioFormat preferred = device.preferredFormat();
    // encode() writes only these two sample formats, so any other preference is replaced by 48 kHz
    // mono Int16.
    if (preferred.sampleFormat() == QAudioFormat::Int16 || preferred.sampleFormat() == QAudioFormat::Float) {
        return preferred;
    }
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

QByteArray encode(const QList<float> &samples, const QAudioFormat &format)
{
    const int channels = std::max(1, format.channelCount());
    QByteArray pcm;
    pcm.reserve(samples.size() * channels * format.bytesPerSample());
    for (const float sample : samples) {
        // The mono sample is repeated for each channel, giving interleaved frames.
        for (int channel = 0; channel < channels; ++channel) {
            if (format.sampleFormat() == QAudioFormat::Float) {
                pcm.append(reinterpret_cast<const char *>(&sample), sizeof sample);
            } else {
                // The clamp keeps loud samples from overflowing: 1.0 and 1.5 both give 32767, and
                // 0.5 gives 16384.
                const qint16 value =
                    qint16(std::lround(std::clamp(sample, -1.0f, 1.0f) * std::numeric_limits<qint16>::max()));
                pcm.append(reinterpret_cast<const char *>(&value), sizeof value);
            }
        }
    }
    return pcm;
}

// One sound on its way out; it removes itself once the output has run dry.
class Playback : public QObject
{
public:
    Playback(const QAudioDevice &device, const QAudioFormat &format, QByteArray pcm)
        : _sink(device, format), _pcm(std::move(pcm))
    {
        _buffer.setBuffer(&_pcm);
        _buffer.open(QIODevice::ReadOnly);
        connect(&_sink, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::IdleState || state == QAudio::StoppedState) {
                _sink.stop();
                // The sink is still emitting its signal at this point and must not be destroyed,
                // so deletion waits for the event loop.
                deleteLater();
            }
        });
    }

    bool start()
    {
        _sink.start(&_buffer);
        return _sink.error() == QAudio::NoError;
    }

private:
    QAudioSink _sink;
    QByteArray _pcm;
    QBuffer _buffer;
};

} // namespace

QCoro::Task<> QtSoundSink::play(InterfaceSound sound)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        throw TalvoError(QStringLiteral("No audio output device"));
    }
    const QAudioFormat format = outputFormat(device);
    // Synthesized at the rate of the chosen format, because encode() does not resample.
    auto *playback = new Playback(device, format, encode(ToneSynthesizer::samples(sound, format.sampleRate()), format));
    if (!playback->start()) {
        delete playback;
        throw TalvoError(QStringLiteral("The audio output refused the sound"));
    }
    co_return;
}
