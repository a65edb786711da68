#pragma once

#include "calls/CallSignalOutbound.h"
#include "protocol/CallSignalEvent.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <optional>

#include <unistd.h>

// The other side of a call or remote desktop session in a child process of a benchmark (the same
// program started again with a flag), so that what the measured side costs is its process's own.
// The two exchange their call signals as one JSON line each over the child's standard input and
// output; the child ends when its standard input closes. Main thread only.
namespace PeerSignals {

inline QByteArray encode(const CallSignalOutbound &signal)
{
    QJsonObject line{{QStringLiteral("callId"), signal.callId}, {QStringLiteral("type"), int(signal.signalType)}};
    if (signal.sdp) {
        line.insert(QStringLiteral("sdp"), *signal.sdp);
    }
    if (signal.candidate) {
        line.insert(QStringLiteral("candidate"), *signal.candidate);
    }
    if (signal.sdpMid) {
        line.insert(QStringLiteral("sdpMid"), *signal.sdpMid);
    }
    if (signal.sdpMLineIndex) {
        line.insert(QStringLiteral("sdpMLineIndex"), *signal.sdpMLineIndex);
    }
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

// The signal as the receiving side's chat service would hand it over.
inline CallSignalEvent decode(const QByteArray &text)
{
    const QJsonObject line = QJsonDocument::fromJson(text).object();
    CallSignalEvent event;
    event.callId = line.value(QStringLiteral("callId")).toString();
    event.signalType = CallSignalType(line.value(QStringLiteral("type")).toInt());
    const auto text_ = [&line](const char *key) -> std::optional<QString> {
        const QJsonValue value = line.value(QLatin1String(key));
        return value.isString() ? std::optional(value.toString()) : std::nullopt;
    };
    event.sdp = text_("sdp");
    event.candidate = text_("candidate");
    event.sdpMid = text_("sdpMid");
    if (line.contains(QStringLiteral("sdpMLineIndex"))) {
        event.sdpMLineIndex = line.value(QStringLiteral("sdpMLineIndex")).toInt();
    }
    return event;
}

} // namespace PeerSignals

// The parent's side: starts the child and carries the signals both ways.
class PeerProcess
{
public:
    using Deliver = std::function<void(const CallSignalEvent &)>;

    PeerProcess() = default;
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    ~PeerProcess() { stop(); }

    // Runs this program with the arguments; what the child sends goes to `deliver`.
    bool start(const QStringList &arguments, Deliver deliver)
    {
        _deliver = std::move(deliver);
        _process.setProgram(QCoreApplication::applicationFilePath());
        _process.setArguments(arguments);
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] {
            while (_process.canReadLine()) {
                _deliver(PeerSignals::decode(_process.readLine()));
            }
        });
        _process.start();
        return _process.waitForStarted(30000);
    }

    // The send-signal callback of the parent's engine.
    std::function<QCoro::Task<>(CallSignalOutbound)> sendSignal()
    {
        return [this](CallSignalOutbound signal) -> QCoro::Task<> {
            _process.write(PeerSignals::encode(signal));
            co_return;
        };
    }

    // Closes the child's input and waits for it to end.
    void stop()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.closeWriteChannel();
            if (!_process.waitForFinished(30000)) {
                _process.kill();
                _process.waitForFinished();
            }
        }
    }

private:
    QProcess _process;
    Deliver _deliver;
};

// The child's side: signals in on standard input, out on standard output; the event loop quits
// when the input closes.
class PeerProcessChild
{
public:
    explicit PeerProcessChild(std::function<void(const CallSignalEvent &)> deliver)
        : _input(STDIN_FILENO, QSocketNotifier::Read)
    {
        QObject::connect(&_input, &QSocketNotifier::activated, [this, deliver = std::move(deliver)] {
            char buffer[4096];
            const ssize_t read = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (read <= 0) {
                _input.setEnabled(false);
                QCoreApplication::quit();
                return;
            }
            _pending.append(buffer, read);
            while (_pending.contains('\n')) {
                const QByteArray line = _pending.left(_pending.indexOf('\n'));
                _pending.remove(0, line.size() + 1);
                deliver(PeerSignals::decode(line));
            }
        });
    }

    static std::function<QCoro::Task<>(CallSignalOutbound)> sendSignal()
    {
        return [](CallSignalOutbound signal) -> QCoro::Task<> {
            const QByteArray line = PeerSignals::encode(signal);
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            std::fflush(stdout);
            co_return;
        };
    }

private:
    QSocketNotifier _input;
    QByteArray _pending;
};
