/*
 * Runs the host program as a child process and exchanges lines of JSON with it over a local
 * socket. Launching prepares the folders and environment and starts the process; a second step
 * connects once the host listens. After that every command goes through send(), which numbers it
 * and runs the event loop until _read() has filed the answer with that number. Calls therefore
 * block their caller while other objects of the test's thread keep working. A missing or negative
 * answer comes back as a HostAnswer with the reason.
 */
#include "InstanceHost.h"

#include "ProcessUsage.h"

#include "support/TestChildProcess.h"
#include "support/TestTls.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>

#include <csignal>

namespace {

// A command's answer comes a little after the host's own time-out for it.
constexpr int answerMarginMs = 30000;

// Runs the event loop until `done` or the deadline.
template<typename Done>
bool spinUntil(Done done, QDeadlineTimer deadline)
{
    // The condition is checked before the deadline, so one that already holds succeeds even with
    // no time left. A condition that is never true makes this a pause that still serves events.
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!done()) {
            // processEvents() returns as soon as nothing is pending, well before its 50 ms;
            // without the sleep the loop would keep a core busy.
            QThread::msleep(5);
        }
    }
    return true;
}

} // namespace

InstanceHost::InstanceHost(QString name, QObject *parent)
    : QObject(parent), _name(std::move(name)), _dir(QDir::tempPath() + QStringLiteral("/talvo-host-XXXXXX"))
{
    TestChildProcess::prepare(_process, _output);
    connect(&_socket, &QLocalSocket::readyRead, this, &InstanceHost::_read);
}

InstanceHost::~InstanceHost()
{
    // The answer buffers are destroyed before the socket is, so it is closed here, while _read()
    // can still use them. The process is stopped before _dir goes and removes the folders it works
    // in.
    _socket.abort();
    TestChildProcess::stop(_process);
}

bool InstanceHost::start(const QString &serverHost, quint16 serverPort, int timeoutMs, bool display)
{
    // A failed launch skips the wait, so error() keeps the launch's own reason.
    return launch(serverHost, serverPort, display) && waitUntilAnswering(timeoutMs);
}

bool InstanceHost::launch(const QString &serverHost, quint16 serverPort, bool display)
{
    QDir root(_dir.path());
    // Folders that exist are left as they are, which lets a launch after kill() find the same
    // profile again.
    for (const char *folder : {"profile", "config", "data", "cache", "authorities"}) {
        root.mkpath(QString::fromLatin1(folder));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TALVO_PROFILE_ROOT"), profileRoot());
    // A value inherited from the test's own environment would otherwise reach the program.
    environment.remove(QStringLiteral("TALVO_PROFILE"));
    environment.insert(QStringLiteral("TALVO_HOST"), serverHost);
    environment.insert(QStringLiteral("TALVO_PORT"), QString::number(serverPort));
    // The test authority is the only one a host trusts, whatever the machine's environment names:
    // the bundle holds it, and the folder of authorities is an empty one of the host's own. Without
    // a folder the program would read the system's in full, which a program talking to the real
    // server (no bundle named) never does.
    environment.insert(QStringLiteral("SSL_CERT_FILE"), TestTls::caDirectory() + QStringLiteral("/ca.pem"));
    environment.insert(QStringLiteral("SSL_CERT_DIR"), root.filePath(QStringLiteral("authorities")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
    // The program leaves work in flight when it is told to end; its leaks are the unit tests' to find.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")).replace(QStringLiteral("detect_leaks=1"), QStringLiteral("detect_leaks=0")));
    if (!display) {
        environment.remove(QStringLiteral("DISPLAY"));
    }
    // Last, so these win over the removals too: a DISPLAY put here counts even when `display` is
    // false.
    for (auto it = _environment.cbegin(); it != _environment.cend(); ++it) {
        environment.insert(it.key(), it.value());
    }
    _process.setProcessEnvironment(environment);
    // A path inside the instance's own folder, so hosts running side by side do not share a
    // socket. waitUntilAnswering() builds the same path.
    const QString socketName = root.filePath(QStringLiteral("host.sock"));
    _process.start(QStringLiteral(TALVO_INSTANCE_HOST_PATH), QStringList{QStringLiteral("--socket"), socketName} + _hostArguments);
    // Started means only that the process runs; it may not listen on its socket yet.
    if (!_process.waitForStarted(30000)) {
        _error = _name + QStringLiteral(": the host did not start: ") + _process.errorString();
        return false;
    }
    return true;
}

bool InstanceHost::waitUntilAnswering(int timeoutMs)
{
    const QString socketName = QDir(_dir.path()).filePath(QStringLiteral("host.sock"));
    const QDeadlineTimer deadline(timeoutMs);
    while (_socket.state() != QLocalSocket::ConnectedState) {
        // A host that has ended can no longer answer, so the wait stops at once with its output
        // instead of using up the time.
        if (_process.state() != QProcess::Running || deadline.hasExpired()) {
            _error = _name + QStringLiteral(": the host never answered; its output:\n") + _output;
            return false;
        }
        _socket.connectToServer(socketName);
        if (!_socket.waitForConnected(100)) {
            // Attempts fail until the host listens. The abort returns the socket to its
            // unconnected state for the next one, and the pause runs the event loop, which
            // waitForConnected() does not.
            _socket.abort();
            spinUntil([] { return false; }, QDeadlineTimer(200));
        }
    }
    return true;
}

int InstanceHost::quit(int timeoutMs)
{
    if (_process.state() == QProcess::NotRunning) {
        return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1;
    }
    if (_socket.state() == QLocalSocket::ConnectedState) {
        // The answer is ignored, since the exit code tells the outcome. Sending and waiting each
        // get the whole time-out, so the two together can take about twice as long.
        send({{QStringLiteral("cmd"), QStringLiteral("quit")}}, timeoutMs);
    }
    const int code = waitForExit(timeoutMs);
    if (_process.state() != QProcess::NotRunning) {
        TestChildProcess::stop(_process);
    }
    return code;
}

void InstanceHost::kill()
{
    _socket.abort();
    // Half a line left from this process would otherwise be joined to the first answer of the next
    // one.
    _pending.clear();
    _answers.clear();
    // Also guards the signal below: the process id is 0 when nothing runs, and kill() with 0
    // signals the caller's whole process group.
    if (_process.state() == QProcess::NotRunning) {
        return;
    }
    ::kill(pid_t(_process.processId()), SIGKILL);
    // QProcess has to notice the end before it can start the program again.
    _process.waitForFinished(30000);
    _output += QString::fromUtf8(_process.readAll());
}

qint64 InstanceHost::residentKib() const
{
    if (_process.state() != QProcess::Running) {
        return 0;
    }
    // 0 as well when the figure cannot be read.
    return ProcessUsage::residentKib(_process.processId()).value_or(0);
}

int InstanceHost::waitForExit(int timeoutMs)
{
    // Spins rather than blocks in waitForFinished(), so a server in the test's process can still
    // serve the host while it ends.
    if (!spinUntil([this] { return _process.state() == QProcess::NotRunning; }, QDeadlineTimer(timeoutMs))) {
        qWarning().noquote() << _name << QStringLiteral("host still running; its output:\n") + _output;
        TestChildProcess::stop(_process);
        return -1;
    }
    // An exit code means something only after a normal exit, so a crash becomes -1.
    return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1;
}

HostAnswer InstanceHost::send(QJsonObject command, int timeoutMs)
{
    // Numbers are not reused, so a late answer to a command that timed out is not taken for the
    // answer to a later one.
    const int id = _nextId++;
    command.insert(QStringLiteral("id"), id);
    const QString sent = QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact));
    if (_socket.state() == QLocalSocket::ConnectedState) {
        // The line break ends the command. Compact JSON contains none itself, as those inside
        // strings are escaped.
        _socket.write(sent.toUtf8() + '\n');
        _socket.flush();
        // Also stops when the process ends, so a crash is reported without waiting for the
        // time-out.
        spinUntil([this, id] { return _answers.contains(id) || _process.state() != QProcess::Running; },
                  QDeadlineTimer(timeoutMs));
    }
    if (!_answers.contains(id)) {
        // The connection can close a moment before the process counts as ended; waiting up to 5
        // seconds lets the message name the exit code instead of a missing answer.
        if (_socket.state() != QLocalSocket::ConnectedState) {
            _process.waitForFinished(5000); // it closed the connection on its way out
        }
        _output += QString::fromUtf8(_process.readAll());
        const QString why = _process.state() == QProcess::Running
                                ? QStringLiteral("no answer in time")
                                : QStringLiteral("the host ended (exit code %1)").arg(_process.exitCode());
        // Whole, for the log: a failure's message is cut short.
        qWarning().noquote() << _name << QStringLiteral("host output:\n") + _output;
        return {false, {}, QStringLiteral("%1: %2 to %3").arg(_name, why, sent)};
    }
    // Taken out, so that answers do not pile up over a long test.
    const QJsonObject answer = _answers.take(id);
    // An answer without "ok" counts as a failure.
    if (!answer.value(QStringLiteral("ok")).toBool()) {
        return {false, {}, QStringLiteral("%1: %2 (%3)").arg(_name, answer.value(QStringLiteral("error")).toString(), sent)};
    }
    return {true, answer.value(QStringLiteral("value")), {}};
}

QJsonObject InstanceHost::_command(const QString &name, const HostTarget &on, QJsonObject fields)
{
    // These four go in last and replace fields of the same name in `fields`.
    fields.insert(QStringLiteral("cmd"), name);
    fields.insert(QStringLiteral("target"), on.target);
    fields.insert(QStringLiteral("path"), on.path);
    fields.insert(QStringLiteral("select"), on.select);
    return fields;
}

HostAnswer InstanceHost::_waitFor(const HostTarget &on, QJsonObject condition, int timeoutMs)
{
    // The host gets the time asked for and the exchange 30 seconds more: with 60000 the host gives
    // up after 60 seconds and send() after 90, so the host's own reason arrives first.
    condition.insert(QStringLiteral("timeoutMs"), timeoutMs);
    return send(_command(QStringLiteral("waitFor"), on, std::move(condition)), timeoutMs + answerMarginMs);
}

HostAnswer InstanceHost::invoke(const HostTarget &on, const QString &method, const QJsonArray &arguments)
{
    return send(_command(QStringLiteral("invoke"), on, {{QStringLiteral("method"), method}, {QStringLiteral("args"), arguments}}));
}

HostAnswer InstanceHost::get(const HostTarget &on, const QString &property)
{
    return send(_command(QStringLiteral("get"), on, {{QStringLiteral("property"), property}}));
}

HostAnswer InstanceHost::set(const HostTarget &on, const QString &property, const QJsonValue &value)
{
    return send(_command(QStringLiteral("set"), on, {{QStringLiteral("property"), property}, {QStringLiteral("value"), value}}));
}

HostAnswer InstanceHost::rows(const HostTarget &on, const QStringList &roles)
{
    return send(_command(QStringLiteral("rows"), on, {{QStringLiteral("roles"), QJsonArray::fromStringList(roles)}}));
}

HostAnswer InstanceHost::waitFor(const HostTarget &on, const QString &property, const QJsonValue &equals, int timeoutMs)
{
    return _waitFor(on, {{QStringLiteral("property"), property}, {QStringLiteral("equals"), equals}}, timeoutMs);
}

HostAnswer InstanceHost::waitForOther(const HostTarget &on, const QString &property, const QJsonValue &notEquals,
                                      int timeoutMs)
{
    return _waitFor(on, {{QStringLiteral("property"), property}, {QStringLiteral("notEquals"), notEquals}}, timeoutMs);
}

HostAnswer InstanceHost::waitForRow(const HostTarget &on, const QJsonObject &where, const QStringList &roles, bool absent,
                                    int timeoutMs)
{
    return _waitFor(on,
                    {{QStringLiteral("where"), where},
                     {QStringLiteral("roles"), QJsonArray::fromStringList(roles)},
                     {QStringLiteral("absent"), absent}},
                    timeoutMs);
}

HostAnswer InstanceHost::click(const QString &target, const QJsonObject &select)
{
    // The empty path names the item itself; HostTarget's default would name its view-model.
    return send(_command(QStringLiteral("click"), {target, QString(), select}, {}));
}

HostAnswer InstanceHost::activate()
{
    return send({{QStringLiteral("cmd"), QStringLiteral("activate")}}, 60000 + answerMarginMs);
}

HostAnswer InstanceHost::deactivate()
{
    return send({{QStringLiteral("cmd"), QStringLiteral("deactivate")}}, 60000 + answerMarginMs);
}

HostAnswer InstanceHost::opened()
{
    return send({{QStringLiteral("cmd"), QStringLiteral("opened")}});
}

HostAnswer InstanceHost::grab(const QString &path)
{
    // Built without _command(), because "path" is here the file to write and not a path to an
    // object.
    return send({{QStringLiteral("cmd"), QStringLiteral("grab")}, {QStringLiteral("path"), path}});
}

void InstanceHost::_read()
{
    // A read can end in the middle of a line. After one whole answer and the start of another, the
    // first is filed and the rest waits in _pending for the next read.
    _pending += _socket.readAll();
    int end = 0;
    while ((end = _pending.indexOf('\n')) >= 0) {
        const QJsonObject answer = QJsonDocument::fromJson(_pending.left(end)).object();
        _pending.remove(0, end + 1);
        // A line that is not a JSON object is filed under 0, which no command uses, as numbers
        // start at 1.
        _answers.insert(answer.value(QStringLiteral("id")).toInt(), answer);
    }
}
