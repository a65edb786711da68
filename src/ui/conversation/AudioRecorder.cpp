/*
 * Captures the default microphone through Qt Multimedia and stores the samples as a WAV file. The
 * recorder's start() opens a WavWriter and then the audio source, whose readyRead signal feeds the
 * writer; stop() drains the device and has the writer finish the file. The writer works on a
 * ".part" file with a header for zero data bytes, and finish() rewrites that header with the real
 * size before renaming.
 */
#include "ui/conversation/AudioRecorder.h"

#include "platform/FileSystemException.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr int sampleRate = 16'000;
constexpr int channels = 2;
// Has to agree with the Int16 sample format requested in start() and with the 16 bits written into
// the header.
constexpr int bytesPerSample = 2;
// The length of what header() builds: 36 bytes up to the "data" tag, then 4 for the tag and 4 for
// the data size.
constexpr qint64 headerBytes = 44;

void putLe32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void putLe16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

QByteArray header(int rate, int channelCount, qint64 dataBytes)
{
    QByteArray out;
    out.append("RIFF", 4);
    // A RIFF size leaves out the first 8 bytes of the file: 44 + dataBytes - 8 = 36 + dataBytes.
    putLe32(out, quint32(36 + dataBytes));
    out.append("WAVEfmt ", 8);
    putLe32(out, 16);
    putLe16(out, 1); // PCM
    putLe16(out, quint16(channelCount));
    putLe32(out, quint32(rate));
    // Bytes per second: 16000 * 2 * 2 = 64000 for this recorder. The next field is the size of one
    // frame, 2 * 2 = 4 bytes.
    putLe32(out, quint32(rate * channelCount * bytesPerSample));
    putLe16(out, quint16(channelCount * bytesPerSample));
    putLe16(out, 16);
    out.append("data", 4);
    putLe32(out, quint32(dataBytes));
    return out;
}

QString partName(const QString &path) { return path + QStringLiteral(".part"); }

class QtAudioRecorder final : public AudioRecorder
{
public:
    QCoro::Task<MicrophoneAccess> ensurePermission() override
    {
        co_return QMediaDevices::defaultAudioInput().isNull() ? MicrophoneAccess::noDevice : MicrophoneAccess::granted;
    }

    void start(const QString &path) override
    {
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(channels);
        format.setSampleFormat(QAudioFormat::Int16);
        _writer = std::make_unique<WavWriter>(path, sampleRate, channels);
        _writer->open();
        _path = path;
        _source = std::make_unique<QAudioSource>(QMediaDevices::defaultAudioInput(), format);
        _device = _source->start();
        if (!_device) {
            throw FileSystemException(QStringLiteral("The microphone did not start"), path);
        }
        // With the device as context, the connection ends when the device is destroyed, so the
        // lambda cannot run after that.
        QObject::connect(_device, &QIODevice::readyRead, _device, [this] { _writer->write(_device->readAll()); });
    }

    QCoro::Task<QString> stop() override
    {
        if (!_source || !_writer) {
            co_return QString();
        }
        // Takes the samples still waiting in the device before the source stops. The source is
        // then destroyed ahead of the writer, because its readyRead handler uses the writer.
        _writer->write(_device->readAll());
        _source->stop();
        _source.reset();
        _writer->finish();
        _writer.reset();
        co_return _path;
    }

    // What was recorded stays as a finished file.
    void release() override
    {
        if (_source) {
            _source->stop();
        }
        _source.reset();
        if (_writer) {
            try {
                _writer->finish();
            } catch (...) {
                // The partial file goes with its writer.
            }
        }
        _writer.reset();
    }

private:
    std::unique_ptr<QAudioSource> _source;
    QIODevice *_device = nullptr;
    std::unique_ptr<WavWriter> _writer;
    QString _path;
};

} // namespace

WavWriter::WavWriter(QString path, int sampleRate, int channels)
    : _path(std::move(path))
    , _sampleRate(sampleRate)
    , _channels(channels)
    , _file(partName(_path))
{
}

WavWriter::~WavWriter()
{
    // finish() closes the file before renaming it, so a file still open here belongs to a
    // recording that was not completed.
    if (_file.isOpen()) {
        _file.close();
        QFile::remove(_file.fileName());
    }
}

void WavWriter::open()
{
    // Unbuffered, so that a write says how much reached the disk.
    if (!_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)
        || _file.write(header(_sampleRate, _channels, 0)) != headerBytes) {
        throw FileSystemException(QStringLiteral("Cannot write the recording"), _file.fileName());
    }
}

void WavWriter::write(const QByteArray &pcm)
{
    if (pcm.isEmpty() || !_file.isOpen() || _cutShort) {
        return;
    }
    const qint64 written = _file.write(pcm);
    if (written == pcm.size()) {
        _dataBytes += written;
        return;
    }
    _cutShort = true;
    // Cuts a partial write down to whole frames: with 4-byte frames, 4098 written bytes count as
    // 4096 and the file shrinks to 4140 with its header. A write that failed with -1 counts as 0.
    const qint64 frame = qint64(_channels) * bytesPerSample;
    _dataBytes += std::max<qint64>(0, written) / frame * frame;
    _file.resize(headerBytes + _dataBytes);
}

void WavWriter::finish()
{
    if (!_file.isOpen() || !_file.seek(0) || _file.write(header(_sampleRate, _channels, _dataBytes)) < 0 || !_file.flush()) {
        throw FileSystemException(QStringLiteral("Cannot complete the recording"), _file.fileName());
    }
    _file.close();
    // QFile::rename() does not overwrite, so an earlier recording of the same name has to go
    // first.
    QFile::remove(_path);
    if (!QFile::rename(partName(_path), _path)) {
        throw FileSystemException(QStringLiteral("Cannot name the recording"), _path);
    }
}

std::unique_ptr<AudioRecorder> makeSystemAudioRecorder() { return std::make_unique<QtAudioRecorder>(); }
