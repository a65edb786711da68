/*
 * Runs the speech model's install for the whole process and publishes its state through changed().
 * A failure comes back as text rather than an exception, so the state is reset on either outcome.
 */
#include "ui/settings/SpeechModelInstall.h"

#include "platform/AsyncTask.h"
#include "transcription/TranscriptionService.h"

#include <algorithm>

SpeechModelInstall &SpeechModelInstall::instance()
{
    static SpeechModelInstall holder;
    return holder;
}

QCoro::Task<QString> SpeechModelInstall::run(TranscriptionService &transcription)
{
    // A second caller gets this text at once, and the running install's progress is left alone.
    if (_running) {
        co_return QStringLiteral("The speech model is already being installed.");
    }
    _running = true;
    _progress = 0;
    Q_EMIT changed();
    QString failure;
    try {
        // Started outside the co_await expression, whose temporaries g++ 12 destroys twice.
        auto installing = transcription.installDefaultTranscriptionModel([this](double fraction) {
            // Keeps progress within 0 to 1 whatever is reported: 1.02 becomes 1.
            _progress = std::clamp(fraction, 0.0, 1.0);
            Q_EMIT changed();
        });
        co_await std::move(installing);
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    _running = false;
    _progress = 0;
    Q_EMIT changed();
    co_return failure;
}
