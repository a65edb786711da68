#pragma once

#include "platform/TimerHandle.h"
#include "ui/conversation/AudioRecorder.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

// The voice note recorder: records at once, shows the elapsed time, and gives back the file
// ("Send voice") or throws the recording away ("Cancel"). Recording stops by itself at 8:00, well
// under the upload limit, and the note can still be sent.
class VoiceRecorderSheetViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the composer")

    Q_PROPERTY(bool preparing READ preparing NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY changed)
    Q_PROPERTY(bool cancelEnabled READ cancelEnabled NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString sendText READ sendText CONSTANT)

public:
    using Result = QString;
    static constexpr qint64 maximumMs = 8 * 60 * 1000;

    VoiceRecorderSheetViewModel(std::unique_ptr<AudioRecorder> recorder, QString tempRoot, QObject *parent = nullptr);
    ~VoiceRecorderSheetViewModel() override;

    // "m:ss" of whole seconds, never below zero.
    static QString formatElapsed(qint64 elapsedMs);

    bool preparing() const { return _preparing; }
    bool sending() const { return _sending; }
    QString errorText() const { return _error.value_or(QString()); }
    QString statusText() const;
    bool sendEnabled() const
    {
        return !_preparing && !_error && _startedAtMs && !_path.isEmpty() && !_sending && (!_stoppedAtMs || !_stoppedPath.isEmpty());
    }
    bool cancelEnabled() const { return !_sending; }
    QString title() const;
    QString cancelText() const;
    QString sendText() const;
    const std::optional<QString> &result() const { return _result; }

    // Asks for the microphone and starts recording.
    void start();
    Q_INVOKABLE void send();
    Q_INVOKABLE void cancel();
    // The sheet went away another way (outside tap): the recording stops and stays where it is.
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void changed();
    void finished();

private:
    QCoro::Task<> _start();
    QCoro::Task<> _send();
    void _tick();
    void _stopAtLimit();
    void _finish(std::optional<QString> file);
    void _fail(QString text);

    std::unique_ptr<AudioRecorder> _recorder;
    QString _tempRoot;
    std::unique_ptr<TimerHandle> _tickTimer;
    std::unique_ptr<TimerHandle> _limitTimer;
    std::optional<qint64> _startedAtMs;
    std::optional<qint64> _stoppedAtMs;
    QString _path;
    QString _stoppedPath;
    std::optional<QString> _error;
    bool _preparing = true;
    bool _sending = false;
    bool _finished = false;
    std::optional<QString> _result;
};
