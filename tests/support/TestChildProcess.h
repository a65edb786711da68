#pragma once

#include <QProcess>
#include <QString>

#include <csignal>

#include <sys/prctl.h>

// A server process that a test starts and owns (a display, a relay): its output gathers in
// `output`, it dies with the test (a crash, a time-out), and stopping ends it by its pid.
namespace TestChildProcess {

inline void prepare(QProcess &process, QString &output)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    QObject::connect(&process, &QProcess::readyRead,
                     [&process, &output] { output += QString::fromUtf8(process.readAll()); });
}

inline void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    const qint64 pid = process.processId();
    if (pid > 0) {
        ::kill(pid_t(pid), SIGTERM);
    }
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

} // namespace TestChildProcess
