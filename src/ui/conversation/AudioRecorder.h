#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QFile>
#include <QString>

#include <memory>

// Writes 16-bit PCM as a WAV file: under a temporary name while recording, renamed to its own
// name with a complete header at finish(), so no reader ever sees a half-written file there.
class WavWriter
{
public:
    WavWriter(QString path, int sampleRate, int channels);
    // A recording never finished leaves no partial file.
    ~WavWriter();

    // Throws when the file cannot be made.
    void open();
    // Once the disk is full, the whole frames that reached it are what the recording holds, and
    // nothing later is added (it would not line up with them).
    void write(const QByteArray &pcm);
    // Completes the header and moves the file to its name; throws on a write failure.
    void finish();
    qint64 dataBytes() const { return _dataBytes; }

private:
    QString _path;
    int _sampleRate;
    int _channels;
    QFile _file;
    qint64 _dataBytes = 0;
    bool _cutShort = false;
};

// Whether a voice note can be recorded, and why not: the user refused the microphone, or this
// computer has none.
enum class MicrophoneAccess { granted, refused, noDevice };

// What records a voice note: microphone access, start into a file, stop with the file's path.
class AudioRecorder
{
public:
    virtual ~AudioRecorder() = default;
    virtual QCoro::Task<MicrophoneAccess> ensurePermission() = 0;
    // Throws when recording cannot start.
    virtual void start(const QString &path) = 0;
    // The finished file's path (empty when nothing was recorded).
    virtual QCoro::Task<QString> stop() = 0;
    // Stops without waiting; the file is left as it is.
    virtual void release() = 0;
};

// The default input device at 16 kHz, two channels, 16-bit. The desktop asks no permission: access
// is granted when an input device exists.
std::unique_ptr<AudioRecorder> makeSystemAudioRecorder();
