/*
 * Takes one voice recording from the microphone question to a finished file. start waits for
 * permission, starts the recorder and arms a one-second tick and an eight-minute limit; send,
 * cancel and dismiss lead to _finish, which stores the result and signals once. The timers only
 * queue calls to this object, so the tick and the limit run from its event loop. The coroutines
 * hold a QPointer, because the sheet can be deleted while they wait, and look at it again
 * afterwards before they touch a member.
 */
#include "ui/conversation/VoiceRecorderSheetViewModel.h"

#include "platform/AsyncTask.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

using namespace std::chrono_literals;

namespace {

QString translated(const char *text) { return QCoreApplication::translate("VoiceRecorderSheet", text); }

QString couldNotRecord() { return translated("Couldn't record the voice message."); }

} // namespace

VoiceRecorderSheetViewModel::VoiceRecorderSheetViewModel(std::unique_ptr<AudioRecorder> recorder, QString tempRoot, QObject *parent)
    : QObject(parent)
    , _recorder(std::move(recorder))
    , _tempRoot(std::move(tempRoot))
{
}

VoiceRecorderSheetViewModel::~VoiceRecorderSheetViewModel()
{
    if (_recorder) {
        _recorder->release();
    }
}

QString VoiceRecorderSheetViewModel::formatElapsed(qint64 elapsedMs)
{
    // Division drops the part second, and the clamp covers a clock that was set back: 65900 ms is
    // 65 seconds and reads 1:05, -5000 ms reads 0:00.
    const qint64 seconds = std::max<qint64>(0, elapsedMs / 1000);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString VoiceRecorderSheetViewModel::statusText() const
{
    if (_preparing) {
        return {};
    }
    // An error outranks the clock, so a failure at the limit shows its own text and not the limit
    // message.
    if (_error) {
        return *_error;
    }
    if (!_startedAtMs) {
        return formatElapsed(0);
    }
    if (_stoppedAtMs) {
        return translated("Maximum length reached.");
    }
    return formatElapsed(_stoppedAtMs.value_or(Clock::instance().nowMs()) - *_startedAtMs);
}

QString VoiceRecorderSheetViewModel::title() const { return translated("Recording voice message"); }
QString VoiceRecorderSheetViewModel::cancelText() const { return translated("Cancel"); }
QString VoiceRecorderSheetViewModel::sendText() const { return translated("Send voice"); }

void VoiceRecorderSheetViewModel::start() { startDetached(_start(), QStringLiteral("voice.start")); }

QCoro::Task<> VoiceRecorderSheetViewModel::_start()
{
    QPointer self(this);
    try {
        const MicrophoneAccess access = co_await _recorder->ensurePermission();
        // The sheet can be dismissed while the permission question is open; the recorder must not
        // start once the result is out.
        if (!self || _finished) {
            co_return;
        }
        if (access != MicrophoneAccess::granted) {
            _preparing = false;
            _error = access == MicrophoneAccess::noDevice ? translated("No microphone was found.")
                                                          : translated("Microphone permission is required.");
            Q_EMIT changed();
            co_return;
        }
        const QString path = QDir(_tempRoot).filePath(QStringLiteral("voice-note-%1.wav").arg(Clock::instance().nowMs()));
        _recorder->start(path);
        _tickTimer = Clock::instance().schedule(1s, [self] {
            if (self) {
                QMetaObject::invokeMethod(self, &VoiceRecorderSheetViewModel::_tick, Qt::QueuedConnection);
            }
        });
        _limitTimer = Clock::instance().schedule(std::chrono::milliseconds(maximumMs), [self] {
            if (self) {
                QMetaObject::invokeMethod(self, &VoiceRecorderSheetViewModel::_stopAtLimit, Qt::QueuedConnection);
            }
        });
        _preparing = false;
        // Time counts from here, without the wait for permission. If the recorder's start throws,
        // _startedAtMs and _path stay empty and send does nothing.
        _startedAtMs = Clock::instance().nowMs();
        _path = path;
        _error.reset();
        Q_EMIT changed();
    } catch (...) {
        if (self) {
            _preparing = false;
            _fail(couldNotRecord());
        }
    }
}

void VoiceRecorderSheetViewModel::_tick()
{
    // A tick already queued can arrive after the limit or the finish. Returning before the timer
    // is armed again ends the chain.
    if (_stoppedAtMs || _finished) {
        return;
    }
    Q_EMIT changed();
    QPointer self(this);
    _tickTimer = Clock::instance().schedule(1s, [self] {
        if (self) {
            QMetaObject::invokeMethod(self, &VoiceRecorderSheetViewModel::_tick, Qt::QueuedConnection);
        }
    });
}

// At the limit the recording is finished but kept: "Send voice" sends what was recorded.
void VoiceRecorderSheetViewModel::_stopAtLimit()
{
    if (_stoppedAtMs || _finished || _sending) {
        return;
    }
    _tickTimer.reset();
    // Set before the recorder has stopped: from here on sendEnabled is false until _stoppedPath
    // holds the file.
    _stoppedAtMs = *_startedAtMs + maximumMs;
    QPointer self(this);
    // The sheet is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, while captures would die with this temporary lambda at the first suspension.
    startDetached(
        [](QPointer<VoiceRecorderSheetViewModel> sheet) -> QCoro::Task<> {
            QString path;
            try {
                path = co_await sheet->_recorder->stop();
            } catch (...) {
            }
            if (!sheet) {
                co_return;
            }
            sheet->_stoppedPath = path;
            // A stop that threw leaves path empty, so both kinds of failure end as the same error.
            sheet->_error = path.isEmpty() ? std::optional(couldNotRecord()) : std::nullopt;
            Q_EMIT sheet->changed();
        }(self),
        QStringLiteral("voice.limit"));
    Q_EMIT changed();
}

void VoiceRecorderSheetViewModel::send()
{
    if (!_sending && _startedAtMs && !_path.isEmpty() && !_error) {
        startDetached(_send(), QStringLiteral("voice.send"));
    }
}

QCoro::Task<> VoiceRecorderSheetViewModel::_send()
{
    QPointer self(this);
    // Set before the first wait, so a second send and a cancel are turned away while the recorder
    // stops.
    _sending = true;
    _tickTimer.reset();
    _limitTimer.reset();
    Q_EMIT changed();
    try {
        // After the limit the recorder has already been stopped, so the path kept then is used
        // instead of stopping again.
        QString path = _stoppedPath;
        if (!_stoppedAtMs) {
            path = co_await _recorder->stop();
        }
        if (!self || _finished) {
            co_return;
        }
        const QFileInfo file(path);
        if (!path.isEmpty() && file.exists() && file.size() > 0) {
            _finish(path);
            co_return;
        }
    } catch (...) {
        if (!self) {
            co_return;
        }
    }
    _sending = false;
    _fail(couldNotRecord());
}

void VoiceRecorderSheetViewModel::cancel()
{
    if (_sending || _finished) {
        return;
    }
    _tickTimer.reset();
    _limitTimer.reset();
    QPointer self(this);
    startDetached(
        [](QPointer<VoiceRecorderSheetViewModel> sheet, QString path) -> QCoro::Task<> {
            try {
                co_await sheet->_recorder->stop();
            } catch (...) {
            }
            // Deleting waits until stop has returned or thrown. The path is empty when recording
            // never began, and then there is nothing to delete.
            if (!path.isEmpty()) {
                QFile::remove(path);
                QFile::remove(path + QStringLiteral(".part"));
            }
            if (sheet) {
                sheet->_finish(std::nullopt);
            }
        }(self, _path),
        QStringLiteral("voice.cancel"));
}

void VoiceRecorderSheetViewModel::dismiss()
{
    if (_finished) {
        return;
    }
    _tickTimer.reset();
    _limitTimer.reset();
    // Does not wait for stop, and works during a send too: _send finds _finished set after its
    // wait and gives up.
    _recorder->release();
    _finish(std::nullopt);
}

void VoiceRecorderSheetViewModel::_fail(QString text)
{
    _error = std::move(text);
    Q_EMIT changed();
}

void VoiceRecorderSheetViewModel::_finish(std::optional<QString> file)
{
    if (_finished) {
        return;
    }
    _finished = true;
    // Stored before the signal, so a handler of finished can read result(); no value means there
    // is nothing to send.
    _result = std::move(file);
    Q_EMIT finished();
}
