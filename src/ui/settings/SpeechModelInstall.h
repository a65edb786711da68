#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

class TranscriptionService;

// The one install of the speech model in this process: whether it runs and how far it got. A page
// opened while it runs shows its progress instead of offering a second install, which the
// transcription service would refuse.
class SpeechModelInstall final : public QObject
{
    Q_OBJECT

public:
    static SpeechModelInstall &instance();

    bool running() const { return _running; }
    // From 0 to 1; 0 until the first report.
    double progress() const { return _progress; }

    // Installs unless an install runs; completes when it ends with the failure's text, or empty.
    QCoro::Task<QString> run(TranscriptionService &transcription);

Q_SIGNALS:
    void changed();

private:
    SpeechModelInstall() = default;

    bool _running = false;
    double _progress = 0;
};
