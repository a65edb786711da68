#include "platform/ChildProcess.h"

#include "platform/ChangeNotifier.h"

#include <QCoroSignal>
#include <QProcess>

QCoro::Task<ChildProcess::Outcome> ChildProcess::run(QString program, QStringList arguments, QByteArray input)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);

    // QProcess ends with either finished or a failed start, never both; the end is signalled once,
    // queued, so the wait below is always in place before it arrives.
    ChangeNotifier ended;
    bool endSignalled = false;
    const auto signalEnd = [&] {
        if (!std::exchange(endSignalled, true)) {
            QMetaObject::invokeMethod(&ended, &ChangeNotifier::changed, Qt::QueuedConnection);
        }
    };
    QObject::connect(&process, &QProcess::finished, &ended, signalEnd);
    QObject::connect(&process, &QProcess::errorOccurred, &ended, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            signalEnd();
        }
    });

    process.start(QIODevice::ReadWrite);
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart) {
        process.write(input);
        process.closeWriteChannel();
    }
    co_await qCoro(&ended, &ChangeNotifier::changed);

    Outcome outcome;
    if (process.error() == QProcess::FailedToStart) {
        outcome.startError = process.errorString();
        co_return outcome;
    }
    outcome.started = true;
    outcome.crashed = process.exitStatus() == QProcess::CrashExit;
    outcome.exitCode = outcome.crashed ? -1 : process.exitCode();
    outcome.standardOutput = process.readAllStandardOutput();
    outcome.standardError = process.readAllStandardError();
    co_return outcome;
}
