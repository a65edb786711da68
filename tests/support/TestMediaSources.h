#pragma once

#include "calls/rtc/AudioOutput.h"
#include "calls/rtc/MediaSourceFactory.h"

#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// Captures test signals instead of devices (a tone, 440 Hz unless told otherwise, and a moving
// pattern at 320x240), so that calls run on any machine; can be told to fail a device the way a real
// one fails.
class TestMediaSourceFactory : public MediaSourceFactory
{
public:
    // The microphone's tone from the next capture on.
    void setToneFrequency(double hertz) { _toneFrequency = hertz; }
    // The camera shows this one colour (0xAARRGGBB) instead of the moving pattern from the next capture on.
    void setVideoColour(quint32 argb) { _videoColour = argb; }
    // The next captures of the kind fail with this text (e.g. "camera (video) permission denied").
    void failWith(RtcMediaKind kind, const QString &text) { _failures[kind] = text; }
    // The next captures' microphone comes from `make` instead of the tone.
    void setMicrophone(std::function<GstElement *()> make) { _microphone = std::move(make); }
    // The next captures cancel the echo of what the calls play, as a device's capture does; off by
    // default, so that the tones sent are the tones heard.
    void setEchoCancellation(bool on) { _echoCancellation = on; }
    int sourcesMade() const { return _sourcesMade; }

protected:
    GstElement *_createSource(RtcMediaKind kind) override;
    LocalMediaStream::VideoFormat _videoFormat(const MediaConstraints::Video &) override { return {320, 240, 15}; }
    bool _appliesAudioProcessing() const override { return false; }
    bool _appliesEchoCancellation() const override { return _echoCancellation; }

private:
    std::function<GstElement *()> _microphone;
    bool _echoCancellation = false;
    std::map<RtcMediaKind, QString> _failures;
    double _toneFrequency = 440.0;
    std::optional<quint32> _videoColour;
    int _sourcesMade = 0;
};

// Whether the system has a device of the class ("Audio/Source", "Audio/Sink", "Video/Source").
bool systemHasDevice(const char *deviceClass);

// Plays received audio into a sink that counts what it plays, in real time.
class CountingAudioOutput : public AudioOutput
{
public:
    GstElement *createSink() override;
    quint64 buffersPlayed() const { return _buffers->load(); }

private:
    std::shared_ptr<std::atomic<quint64>> _buffers = std::make_shared<std::atomic<quint64>>(0);
};
