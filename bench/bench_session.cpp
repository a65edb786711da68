// A long session of two program instances, each the program's application root in a process of its
// own (talvo_instance_host), on one X display against the development server: every round repeats
// the main road's steps (text both ways, a reaction, a reply, an image and a file each way, leaving
// and opening the conversation, the chat list and its search), and after each round the resident
// memory of both instances is read, beside a bare Qt Quick window of the same size on the same
// display and back end. Then the CPU time each instance spends over idle seconds on the home
// screen (and the memory each holds after them, settled, with nothing on screen to keep), on an
// open conversation and with the "Connecting..." banner up (the server drops and stalls every
// connection meanwhile), in two windows one after the other. Runs on both Qt Quick
// back ends, each on an Xvfb of its own: the default (OpenGL, Mesa's software rasteriser under
// Xvfb) and QT_QUICK_BACKEND=software. 50 rounds take about 3 minutes on each back end, and the idle
// measurement 3.5 minutes each.
//
// Flags: --rounds N (or TALVO_BENCH_SESSION_ROUNDS; 50), --idle-seconds N (30), --backend
// default|software|both (both). Others are left to the other benchmarks.
#include "HostSteps.h"
#include "InstanceHost.h"
#include "ProcessUsage.h"
#include "RoadSteps.h"

#include "server/DevServer.h"
#include "server/ServerConnection.h"
#include "support/TestXvfb.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

constexpr int windowWidth = 1100;
constexpr int windowHeight = 720;
// Rounds whose growth is left out: caches filling, first pages loaded.
constexpr int warmUpRounds = 5;
constexpr int stepTimeoutMs = 60000;

struct Options
{
    int rounds = 50;
    int idleSeconds = 30;
    QStringList backends{QStringLiteral("default"), QStringLiteral("software")};
};

Options parseOptions(const QStringList &arguments)
{
    Options options;
    if (const int rounds = qEnvironmentVariableIntValue("TALVO_BENCH_SESSION_ROUNDS"); rounds > 0) {
        options.rounds = rounds;
    }
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        const QString &flag = arguments.at(i);
        const QString &value = arguments.at(i + 1);
        if (flag == QLatin1String("--rounds")) {
            options.rounds = std::max(1, value.toInt());
        } else if (flag == QLatin1String("--idle-seconds")) {
            options.idleSeconds = std::max(1, value.toInt());
        } else if (flag == QLatin1String("--backend") && value != QLatin1String("both")) {
            options.backends = {value};
        }
    }
    return options;
}

// A process's resident memory in MB; -1 when it is gone.
double residentMb(qint64 pid)
{
    const std::optional<qint64> kib = ProcessUsage::residentKib(pid);
    return kib ? double(*kib) / 1024 : -1;
}

// User plus system CPU seconds of a process so far; -1 when it is gone.
double cpuSeconds(qint64 pid)
{
    return ProcessUsage::cpuSeconds(pid).value_or(-1);
}

using HostSteps::require;
using HostSteps::spin;

// The bare window's process: the Material style's application window of the program's size with
// one label, until it is ended.
int runBareWindow(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(QStringLiteral("import QtQuick\nimport QtQuick.Controls\nApplicationWindow { visible: true; width: %1; "
                                   "height: %2; Label { anchors.centerIn: parent; text: 'talvo' } }")
                        .arg(windowWidth)
                        .arg(windowHeight)
                        .toUtf8());
    return engine.rootObjects().isEmpty() ? 1 : app.exec();
}

HostTarget history(const QJsonValue &conversationId)
{
    return {QStringLiteral("dialogScreen"), QStringLiteral("viewModel.history"), {{QStringLiteral("conversationId"), conversationId}}};
}

HostTarget page(const QJsonValue &conversationId, const QString &path)
{
    return {QStringLiteral("dialogScreen"), path, {{QStringLiteral("conversationId"), conversationId}}};
}

QJsonObject rowOf(const HostAnswer &waited)
{
    return waited.value.toObject().value(QStringLiteral("row")).toObject();
}

QJsonObject text(const QString &value)
{
    return {{QStringLiteral("bubble.text"), value}};
}

// One back end's run: its display, server, instances and bare window, and what was measured.
class SessionRun
{
public:
    SessionRun(QString backend, const Options &options) : _backend(std::move(backend)), _options(options) {}

    void run()
    {
        require(_xvfb.start(), "Xvfb did not start");
        require(_server.listen(), "the development server cannot listen");
        _startBareWindow();
        for (auto *host : {&_a, &_b}) {
            *host = std::make_unique<InstanceHost>(host == &_a ? QStringLiteral("A") : QStringLiteral("B"));
            (*host)->putEnvironment(QStringLiteral("DISPLAY"), _xvfb.displayName());
            (*host)->putEnvironment(QStringLiteral("QT_QUICK_BACKEND"), _backend == QLatin1String("default") ? QString() : _backend);
            // No call is made: nothing starts the media framework before the program needs it.
            (*host)->useSystemMediaDevices();
            require((*host)->start(_server.endpoint().host, _server.port(), 180000, true), "an instance did not start");
        }
        std::fprintf(stderr, "[%s] pids: A %lld, B %lld, bare window %lld\n", qPrintable(_backend), _a->processId(), _b->processId(),
                     _bare.processId());
        _prepareFiles();
        const auto [uinA, uinB] = RoadSteps::onboardBoth(*_a, *_b, stepTimeoutMs);
        require(!uinA.isEmpty(), "onboarding");
        require(RoadSteps::addContact(*_a, uinB, stepTimeoutMs), "adding the contact");
        require(_a->invoke({QStringLiteral("contactsScreen")}, QStringLiteral("openChat"), {uinB}), "opening the chat");
        const HostAnswer pm = _a->waitForOther({QStringLiteral("dialogScreen")}, QStringLiteral("conversationId"), 0, stepTimeoutMs);
        require(pm, "the chat's page");
        _conversation = pm.value;
        // B lists the chat once a message has come.
        require(RoadSteps::send(*_a, _conversation, QStringLiteral("Hello B")), "the first text");
        require(RoadSteps::leavePage(*_a, stepTimeoutMs), "leaving the chat");
        _sample(0);

        QElapsedTimer rounds;
        rounds.start();
        for (int round = 1; round <= _options.rounds; ++round) {
            _round(round);
            _sample(round);
        }
        _roundsMs = rounds.elapsed();
        _measureIdle();
        _finish();
    }

    // Ends this back end's processes, so that the next back end's figures are its own.
    void _finish()
    {
        for (auto *host : {&_a, &_b}) {
            if (*host) {
                (*host)->quit();
                host->reset();
            }
        }
        if (_bare.state() != QProcess::NotRunning) {
            _bare.kill();
            _bare.waitForFinished(10000);
        }
        _xvfb.stop();
    }

    void print() const
    {
        if (_samples.empty()) {
            std::printf("\n== Qt Quick back end: %s: no figures\n", qPrintable(_backend));
            return;
        }
        std::printf("\n== Qt Quick back end: %s; %d rounds in %.1f s (%.2f s a round)\n", qPrintable(_backend), _options.rounds,
                    double(_roundsMs) / 1000, double(_roundsMs) / 1000 / _options.rounds);
        std::printf("%6s %10s %10s %10s\n", "round", "A MB", "B MB", "bare MB");
        for (std::size_t i = 0; i < _samples.size(); ++i) {
            const Sample &s = _samples[i];
            std::printf("%6d %10.1f %10.1f %10.1f\n", int(i), s.a, s.b, s.bare);
        }
        const auto growth = [this](double Sample::*of) {
            const int first = std::min<int>(warmUpRounds, int(_samples.size()) - 1);
            const int last = int(_samples.size()) - 1;
            return last > first ? (_samples[last].*of - _samples[first].*of) / (last - first) : 0.0;
        };
        const Sample &end = _samples.back();
        std::printf("growth per round after round %d: A %.3f MB, B %.3f MB, bare %.3f MB (target < 0.5)\n", warmUpRounds,
                    growth(&Sample::a), growth(&Sample::b), growth(&Sample::bare));
        std::printf("at the end: A %.1f MB, B %.1f MB; above the bare window: A %.1f MB, B %.1f MB\n", end.a, end.b,
                    end.a - end.bare, end.b - end.bare);
        if (_settled.a > 0) {
            std::printf("after the idle home screen: A %.1f MB, B %.1f MB; above the bare window: A %.1f MB, B %.1f MB\n", _settled.a,
                        _settled.b, _settled.a - _settled.bare, _settled.b - _settled.bare);
        }
        std::printf("idle CPU, two windows of %d s each (%% of one core):\n", _options.idleSeconds);
        for (const Idle &idle : _idle) {
            std::printf("  %-42s A %6.2f %%   B %6.2f %%   (target < 1 %%)\n", qPrintable(idle.state), idle.a, idle.b);
        }
    }

private:
    struct Sample
    {
        double a = 0;
        double b = 0;
        double bare = 0;
    };
    struct Idle
    {
        QString state;
        double a = 0;
        double b = 0;
    };

    void _startBareWindow()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), _xvfb.displayName());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
        if (_backend != QLatin1String("default")) {
            environment.insert(QStringLiteral("QT_QUICK_BACKEND"), _backend);
        }
        // An empty cache folder, as each instance has in its own profile: all three build their
        // shaders on this start. With a cache kept from earlier runs, a software rasteriser would
        // load the window's shaders compiled and the comparison would favour it by some 11 MB.
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), _bareCache.path());
        _bare.setProcessEnvironment(environment);
        _bare.setProcessChannelMode(QProcess::ForwardedChannels);
        _bare.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-window")});
        require(_bare.waitForStarted(30000), "the bare window did not start");
    }

    void _prepareFiles()
    {
        QImage picture(640, 480, QImage::Format_RGB32);
        for (int i = 0; i < 2; ++i) {
            picture.fill(i == 0 ? Qt::darkCyan : Qt::darkMagenta);
            const QString path = _files.filePath(QStringLiteral("picture-%1.png").arg(i));
            require(picture.save(path), "writing a picture");
            QFile notes(_files.filePath(QStringLiteral("notes-%1.txt").arg(i)));
            require(notes.open(QIODevice::WriteOnly) && notes.write(QByteArray(20000, 'n')) == 20000, "writing a file");
            _attachments[i] = QJsonArray{path, notes.fileName()};
        }
    }

    void _open(InstanceHost &host)
    {
        const HostTarget chats{QStringLiteral("chatListScreen")};
        const HostAnswer listed = host.waitForRow({QStringLiteral("chatListScreen"), QStringLiteral("viewModel.conversations")},
                                                  {{QStringLiteral("conversationId"), _conversation}}, {QStringLiteral("title")}, false,
                                                  stepTimeoutMs);
        require(listed, "the chat's row");
        require(host.invoke(chats, QStringLiteral("openConversation"), {_conversation, rowOf(listed).value(QStringLiteral("title"))}),
                "opening the chat");
        require(host.waitFor(page(_conversation, QStringLiteral("viewModel")), QStringLiteral("conversationId"), _conversation,
                             stepTimeoutMs),
                "the chat's page");
    }

    // The search for a word of this round's first message, on the chat list, then cleared.
    static void _search(InstanceHost &host, int round)
    {
        const HostTarget list{QStringLiteral("chatListScreen")};
        require(host.set(list, QStringLiteral("query"), QStringLiteral("round%1").arg(round)), "searching");
        require(host.waitFor(list, QStringLiteral("searching"), true, stepTimeoutMs), "the search shown");
        require(host.waitFor({QStringLiteral("chatListScreen"), QStringLiteral("viewModel.search")}, QStringLiteral("running"), false,
                             stepTimeoutMs),
                "the search's end");
        require(host.set(list, QStringLiteral("query"), QString()), "clearing the search");
    }

    void _sendAndSee(InstanceHost &from, InstanceHost &to, const QString &message)
    {
        require(RoadSteps::send(from, _conversation, message), "sending");
        require(to.waitForRow(history(_conversation), text(message), {}, false, stepTimeoutMs), "the text's arrival");
    }

    void _round(int round)
    {
        InstanceHost &a = *_a;
        InstanceHost &b = *_b;
        _open(a);
        _open(b);
        const QString fromA = QStringLiteral("Hello round%1 from A").arg(round);
        const QString fromB = QStringLiteral("Answer %1 from B 👋").arg(round);
        _sendAndSee(a, b, fromA);
        _sendAndSee(b, a, fromB);

        // B reacts to A's text; A sees the chip.
        const HostAnswer bShows = b.waitForRow(history(_conversation), text(fromA), {QStringLiteral("messageId")}, false, stepTimeoutMs);
        require(bShows, "A's text on B");
        require(b.invoke(page(_conversation, QStringLiteral("messageActionMenu")), QStringLiteral("react"),
                         {rowOf(bShows).value(QStringLiteral("messageId")), QStringLiteral("👍")}),
                "reacting");
        require(a.waitForRow(history(_conversation), {{QStringLiteral("bubble.text"), fromA}, {QStringLiteral("bubble.showsReactionRow"), true}},
                             {}, false, stepTimeoutMs),
                "the reaction's chip");

        // A replies to B's text.
        const HostAnswer aShows = a.waitForRow(history(_conversation), text(fromB), {QStringLiteral("messageId")}, false, stepTimeoutMs);
        require(aShows, "B's text on A");
        require(a.invoke(page(_conversation, QStringLiteral("messageActionMenu")), QStringLiteral("choose"),
                         {rowOf(aShows).value(QStringLiteral("messageId")), 0}),
                "choosing reply");
        require(a.waitFor(page(_conversation, QStringLiteral("composer")), QStringLiteral("bannerShown"), true, stepTimeoutMs),
                "the reply banner");
        const QString reply = QStringLiteral("Reply %1").arg(round);
        require(RoadSteps::send(a, _conversation, reply), "sending the reply");
        require(b.waitForRow(history(_conversation), {{QStringLiteral("bubble.text"), reply}, {QStringLiteral("bubble.hasReplyPreview"), true}},
                             {}, false, stepTimeoutMs),
                "the reply's arrival");

        // An image and a file each way; each side waits until the other's are shown.
        for (int i = 0; i < 2; ++i) {
            InstanceHost &from = i == 0 ? a : b;
            InstanceHost &to = i == 0 ? b : a;
            const QSet<qint64> before = _attachmentRows(to);
            require(from.invoke(page(_conversation, QStringLiteral("composer")), QStringLiteral("drop"),
                                QJsonArray{QJsonValue(_attachments[i])}),
                    "dropping files");
            QDeadlineTimer deadline(stepTimeoutMs);
            while ((_attachmentRows(to) - before).size() < 2) {
                require(!deadline.hasExpired(), "the files' arrival");
                spin(50);
            }
        }

        // Both leave the chat, search the chat list and clear the search.
        require(RoadSteps::leavePage(a, stepTimeoutMs), "A leaving");
        require(RoadSteps::leavePage(b, stepTimeoutMs), "B leaving");
        _search(a, round);
        _search(b, round);
    }

    // The message ids of the picture and file rows the page has loaded.
    QSet<qint64> _attachmentRows(InstanceHost &host) const
    {
        const HostAnswer rows = host.rows(history(_conversation), {QStringLiteral("messageId"), QStringLiteral("bubble.isFile"),
                                                                   QStringLiteral("bubble.isImage")});
        QSet<qint64> ids;
        for (const QJsonValue &value : rows.value.toArray()) {
            const QJsonObject row = value.toObject();
            if (row.value(QStringLiteral("bubble.isFile")).toBool() || row.value(QStringLiteral("bubble.isImage")).toBool()) {
                ids.insert(qint64(row.value(QStringLiteral("messageId")).toDouble()));
            }
        }
        return ids;
    }

    // Taken once the programs are quiet: a program hands freed memory back a second after its last
    // page change, and a sample before that counts pages it has already let go.
    void _sample(int round)
    {
        spin(1500);
        _samples.push_back({residentMb(_a->processId()), residentMb(_b->processId()), residentMb(_bare.processId())});
        std::fprintf(stderr, "[%s] round %d: A %.1f MB, B %.1f MB, bare %.1f MB\n", qPrintable(_backend), round, _samples.back().a,
                     _samples.back().b, _samples.back().bare);
    }

    // Two windows one after the other: the first includes what a page or banner does for its first
    // seconds (a cursor that blinks a while, a spinner that turns a while), the second is the steady
    // state.
    void _idleFor(const QString &state)
    {
        // Whatever the last step started (a transition, a fade) ends first.
        spin(3000);
        for (const QString &window : {QStringLiteral("first"), QStringLiteral("next")}) {
            const double a0 = cpuSeconds(_a->processId());
            const double b0 = cpuSeconds(_b->processId());
            spin(_options.idleSeconds * 1000);
            const double seconds = _options.idleSeconds;
            _idle.push_back({state + QStringLiteral(", ") + window, (cpuSeconds(_a->processId()) - a0) / seconds * 100,
                             (cpuSeconds(_b->processId()) - b0) / seconds * 100});
            std::fprintf(stderr, "[%s] idle, %s: A %.2f %%, B %.2f %%\n", qPrintable(_backend), qPrintable(_idle.back().state),
                         _idle.back().a, _idle.back().b);
        }
    }

    // Every connection is dropped and the new ones stall: both programs say "Connecting...".
    bool _provokeReconnecting()
    {
        _server.setStallNewConnections(true);
        for (devserver::ServerConnection *connection : _server.connections()) {
            connection->drop();
        }
        for (auto *host : {_a.get(), _b.get()}) {
            const HostAnswer shown = host->waitFor({QStringLiteral("homeConnectionBanner"), QString()}, QStringLiteral("reconnecting"), true,
                                                   stepTimeoutMs);
            if (!shown.ok) {
                std::fprintf(stderr, "[%s] no \"Connecting...\" banner: %s\n", qPrintable(_backend), qPrintable(shown.error));
                return false;
            }
        }
        return true;
    }

    void _measureIdle()
    {
        _idleFor(QStringLiteral("home screen"));
        // What the programs hold once they have settled, with nothing on screen to keep.
        _settled = {residentMb(_a->processId()), residentMb(_b->processId()), residentMb(_bare.processId())};
        _open(*_a);
        _open(*_b);
        _idleFor(QStringLiteral("open conversation"));
        require(RoadSteps::leavePage(*_a, stepTimeoutMs), "A leaving");
        require(RoadSteps::leavePage(*_b, stepTimeoutMs), "B leaving");
        if (_provokeReconnecting()) {
            _idleFor(QStringLiteral("home screen, \"Connecting...\""));
        }
        _server.setStallNewConnections(false);
    }

    QString _backend;
    Options _options;
    TestXvfb _xvfb{windowWidth + 200, windowHeight + 200};
    devserver::DevServer _server;
    QTemporaryDir _files;
    QTemporaryDir _bareCache;
    QJsonArray _attachments[2];
    QProcess _bare;
    std::unique_ptr<InstanceHost> _a;
    std::unique_ptr<InstanceHost> _b;
    QJsonValue _conversation;
    std::vector<Sample> _samples;
    std::vector<Idle> _idle;
    Sample _settled;
    qint64 _roundsMs = 0;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--bare-window") {
        return runBareWindow(argc, argv);
    }
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(app.arguments());
    int failed = 0;
    std::vector<std::unique_ptr<SessionRun>> runs;
    for (const QString &backend : options.backends) {
        runs.push_back(std::make_unique<SessionRun>(backend, options));
        try {
            runs.back()->run();
        } catch (const std::exception &error) {
            std::fprintf(stderr, "[%s] the session stopped: %s\n", qPrintable(backend), error.what());
            failed = 1;
        }
    }
    for (const auto &run : runs) {
        run->print();
    }
    return failed;
}
