#pragma once

#include "protocol/TalvoServerConfig.h"
#include "server/DevServer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QSocketNotifier>
#include <QString>

#include <cstdio>
#include <functional>
#include <stdexcept>

#include <unistd.h>

// The development server in a child process of a benchmark (the same program started again with a
// flag), so that neither its time nor its memory counts as the client's. It prints its port first,
// then answers each one-line command on its standard input with a line. Blocking, main thread only.
class BenchServerProcess
{
public:
    BenchServerProcess() = default;
    BenchServerProcess(const BenchServerProcess &) = delete;
    BenchServerProcess &operator=(const BenchServerProcess &) = delete;

    ~BenchServerProcess()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.closeWriteChannel();
            _process.waitForFinished();
        }
    }

    // False when the child did not start or name its port within a minute.
    bool start(const QString &flag)
    {
        _process.setProgram(QCoreApplication::applicationFilePath());
        _process.setArguments({flag});
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start();
        if (!_process.waitForReadyRead(60'000)) {
            return false;
        }
        _endpoint = TalvoServerConfig{QStringLiteral("127.0.0.1"), int(_process.readLine().trimmed().toUInt())};
        return true;
    }

    const TalvoServerConfig &endpoint() const { return _endpoint; }

    // One line of the child's answer, without its line end.
    QByteArray readLine()
    {
        while (!_process.canReadLine()) {
            if (!_process.waitForReadyRead(600'000)) {
                throw std::runtime_error("the benchmark's server did not answer");
            }
        }
        return _process.readLine().trimmed();
    }

    void send(const QByteArray &command) { _process.write(command + '\n'); }

    QByteArray ask(const QByteArray &command)
    {
        send(command);
        return readLine();
    }

private:
    QProcess _process;
    TalvoServerConfig _endpoint;
};

// The child's side: runs the development server, prints its port, and hands each command line
// (split at spaces) to `handle`, which answers on the standard output, until the parent closes
// the standard input. No further command is read while one is handled.
using BenchServerCommand = std::function<void(devserver::DevServer &, const QList<QByteArray> &)>;

inline int serveBenchCommands(int argc, char **argv, const BenchServerCommand &handle)
{
    QCoreApplication app(argc, argv);
    devserver::DevServer server;
    if (!server.listen()) {
        return 1;
    }
    std::printf("%u\n", unsigned(server.port()));
    std::fflush(stdout);
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t read = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (read <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, read);
        while (pending.contains('\n')) {
            const QList<QByteArray> command = pending.left(pending.indexOf('\n')).split(' ');
            pending.remove(0, pending.indexOf('\n') + 1);
            input.setEnabled(false);
            handle(server, command);
            input.setEnabled(true);
        }
    });
    return app.exec();
}
