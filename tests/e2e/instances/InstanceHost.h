#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocalSocket>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// An answer of the instance host: the value, or why there is none.
struct HostAnswer
{
    bool ok = false;
    QJsonValue value;
    QString error;
};

// What a command names: the objectName of an object under the window and the dotted path from it
// (the target's view-model when none is given). See tests/e2e/instances/HostCommands.h.
struct HostTarget
{
    QString target;
    QString path = QStringLiteral("viewModel");
    // Of several objects so named, those whose own properties hold these values.
    QJsonObject select = {};
};

// One program instance run by talvo_instance_host in a process of its own, with a fresh profile
// and user folders of its own, against one server that it trusts through the test CA. Commands go
// over its local socket; while an answer is awaited the caller's event loop runs, so a server in
// the test's own process keeps serving. The process ends with this object.
class InstanceHost final : public QObject
{
    Q_OBJECT
public:
    // `name` marks the instance's output lines.
    explicit InstanceHost(QString name, QObject *parent = nullptr);
    ~InstanceHost() override;

    // Starts the host against the server and waits until it answers; false with error() set when
    // it does not start within the time. On X only when `display` is set (DISPLAY is kept),
    // offscreen otherwise.
    bool start(const QString &serverHost, quint16 serverPort, int timeoutMs = 180000, bool display = false);
    // start() in two halves, so that several hosts can start side by side: the process, then the
    // wait for its answer.
    bool launch(const QString &serverHost, quint16 serverPort, bool display = false);
    bool waitUntilAnswering(int timeoutMs = 180000);
    // Asks the host to end and waits: its exit code (3 after a QML warning), -1 when it had to be
    // killed or had crashed.
    int quit(int timeoutMs = 60000);
    // Waits for the process to end by itself: its exit code, -1 when it crashed or was still
    // running at the time-out (then it is stopped, and its output logged).
    int waitForExit(int timeoutMs = 60000);
    // Ends the process with SIGKILL, as a crash or a power cut would: nothing of it runs after this
    // returns. start() runs the program again on the same profile and folders.
    void kill();
    // The process's resident memory (VmRSS) in KiB; 0 when it does not run.
    qint64 residentKib() const;
    // A variable the next start puts into the process's environment over everything else (an X
    // display of its own, another profile, window arguments).
    void putEnvironment(const QString &name, const QString &value) { _environment.insert(name, value); }

    // Before start: calls capture a camera of this one colour ("#rrggbb") and a tone.
    void setVideoColour(const QString &colour) { _hostArguments += {QStringLiteral("--video-colour"), colour}; }
    // Before start: the media devices are the machine's own, as for the program, rather than the
    // host's test signals, which start the media framework with the process.
    void useSystemMediaDevices() { _hostArguments += QStringLiteral("--system-media-devices"); }
    // Before start: the program cannot find the QML module (e.g. "Qt.labs.folderlistmodel"), as on
    // a machine that lacks it.
    void hideQmlModule(const QString &uri) { _hostArguments += {QStringLiteral("--hide-qml-module"), uri}; }

    const QString &name() const { return _name; }
    QString error() const { return _error; }
    // Everything the process wrote, both channels.
    QString output() const { return _output; }
    QString profileRoot() const { return _dir.filePath(QStringLiteral("profile")); }
    // Its XDG folder "config", "data" or "cache".
    QString userFolder(const QString &name) const { return _dir.filePath(name); }
    bool running() const { return _process.state() == QProcess::Running; }
    // The host process's id while it runs (0 otherwise): what a benchmark reads its memory and CPU by.
    qint64 processId() const { return _process.processId(); }

    // One command; the time-out covers the whole exchange, so a waitFor's own time-out is shorter.
    HostAnswer send(QJsonObject command, int timeoutMs = 60000);

    HostAnswer invoke(const HostTarget &on, const QString &method, const QJsonArray &arguments = {});
    HostAnswer get(const HostTarget &on, const QString &property);
    HostAnswer set(const HostTarget &on, const QString &property, const QJsonValue &value);
    // The list model's rows as objects of the asked roles ("bubble.text" reads inside a role).
    HostAnswer rows(const HostTarget &on, const QStringList &roles = {});
    // Until the property equals the value: the value.
    HostAnswer waitFor(const HostTarget &on, const QString &property, const QJsonValue &equals, int timeoutMs = 60000);
    // Until the property (and the object) is there and differs from the value: the value.
    HostAnswer waitForOther(const HostTarget &on, const QString &property, const QJsonValue &notEquals,
                            int timeoutMs = 60000);
    // Until a row whose roles hold these values is there (or, when `absent`, none is): {index, row}.
    HostAnswer waitForRow(const HostTarget &on, const QJsonObject &where, const QStringList &roles = {},
                          bool absent = false, int timeoutMs = 60000);
    // A left click on the named item (its objectName; `select` as for HostTarget), scrolled into
    // view first.
    HostAnswer click(const QString &target, const QJsonObject &select = {});
    HostAnswer activate();
    HostAnswer deactivate();
    // The files handed to the system's opener: [{program, arguments}].
    HostAnswer opened();
    // The window as it shows now, saved to the path as PNG.
    HostAnswer grab(const QString &path);

private:
    // The command `name` on that object, with its own fields.
    static QJsonObject _command(const QString &name, const HostTarget &on, QJsonObject fields);
    HostAnswer _waitFor(const HostTarget &on, QJsonObject condition, int timeoutMs);
    void _read();

    QString _name;
    QStringList _hostArguments;
    QTemporaryDir _dir;
    QProcess _process;
    QLocalSocket _socket;
    QByteArray _pending;
    QHash<int, QJsonObject> _answers;
    QString _output;
    QString _error;
    QHash<QString, QString> _environment;
    int _nextId = 1;
};
