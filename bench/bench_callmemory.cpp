// The memory a call or a remote desktop session leaves behind: two program instances (talvo_instance_host,
// the program's application root with a test microphone and camera) on one X display, against the
// development server and a TURN relay handed out with every call, as the run command has them.
// Each round A video-calls B for a while and hangs up, then views B's desktop in its main window for
// a while and disconnects; the resident memory of both is read before, during and after each, once
// the programs have settled. The first round loads the media libraries and makes what a process
// makes once; the rounds after it show what a call or session keeps. Runs on both Qt Quick back
// ends, each on an Xvfb of its own: the default (OpenGL, Mesa's software rasteriser under Xvfb) and
// QT_QUICK_BACKEND=software. About 3 minutes a back end with 3 rounds.
//
// Flags: --rounds N (3), --hold-seconds N (10: how long a call or session runs), --backend
// default|software|both (both). Others are left to the other benchmarks.
#include "HostSteps.h"
#include "InstanceHost.h"
#include "ProcessUsage.h"
#include "RoadSteps.h"

#include "server/DevServer.h"
#include "support/TestCoturn.h"
#include "support/TestXvfb.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

constexpr int stepTimeoutMs = 120000;
// The calls screen's numbers (see the call road).
constexpr int activeState = 3;
constexpr int videoCallChoice = 4;
// Frames a view must have got before its picture counts as flowing.
constexpr int flowingFrames = 5;
// After a page went, the program hands freed memory back a second later; teardowns end first.
constexpr int settleMs = 6000;

struct Options
{
    int rounds = 3;
    int holdSeconds = 10;
    QStringList backends{QStringLiteral("default"), QStringLiteral("software")};
};

Options parseOptions(const QStringList &arguments)
{
    Options options;
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        const QString &flag = arguments.at(i);
        const QString &value = arguments.at(i + 1);
        if (flag == QLatin1String("--rounds")) {
            options.rounds = std::max(1, value.toInt());
        } else if (flag == QLatin1String("--hold-seconds")) {
            options.holdSeconds = std::max(1, value.toInt());
        } else if (flag == QLatin1String("--backend") && value != QLatin1String("both")) {
            options.backends = {value};
        }
    }
    return options;
}

// Resident memory in MB, and the part of it that is anonymous (heaps, not mapped files).
struct Resident
{
    double total = -1;
    double anonymous = -1;

    static Resident of(qint64 pid)
    {
        Resident resident;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (pid <= 0 || !status.open(QIODevice::ReadOnly)) {
            return resident;
        }
        for (const QByteArray &line : status.readAll().split('\n')) {
            const double mb = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble() / 1024;
            if (line.startsWith("VmRSS:")) {
                resident.total = mb;
            } else if (line.startsWith("RssAnon:")) {
                resident.anonymous = mb;
            }
        }
        return resident;
    }
};

using HostSteps::require;
using HostSteps::spin;

// Asks the named VideoOutput's frame count until it passes `flowingFrames`.
void requireFrames(InstanceHost &host, const QString &videoOutput, const char *step)
{
    const QJsonObject asked{{QStringLiteral("cmd"), QStringLiteral("frames")}, {QStringLiteral("target"), videoOutput},
                            {QStringLiteral("path"), QString()}};
    const QDeadlineTimer deadline(stepTimeoutMs);
    while (!deadline.hasExpired()) {
        const HostAnswer answer = host.send(asked);
        if (answer.ok && answer.value.toInt() >= flowingFrames) {
            return;
        }
        spin(100);
    }
    throw std::runtime_error(step);
}

const HostTarget callsScreen{QStringLiteral("callsScreen"), QStringLiteral("model")};
const HostTarget contacts{QStringLiteral("contactsScreen")};
const HostTarget home{QStringLiteral("homeScreen")};
const HostTarget viewer{QStringLiteral("remoteDesktopViewerScreen"), QStringLiteral("model")};
const HostTarget rootStack{QStringLiteral("rootStack"), QString()};

// One back end's run: its display, relay, server and instances, and what was measured.
class MemoryRun
{
public:
    MemoryRun(QString backend, const Options &options) : _backend(std::move(backend)), _options(options) {}

    void run()
    {
        require(_xvfb.start(), "Xvfb did not start");
        require(_coturn.start(), "coturn did not start");
        require(_server.listen(), "the development server cannot listen");
        _server.setIceServers({_coturn.turnServer(), _coturn.turnsServer()});
        for (auto *host : {&_a, &_b}) {
            *host = std::make_unique<InstanceHost>(host == &_a ? QStringLiteral("A") : QStringLiteral("B"));
            (*host)->putEnvironment(QStringLiteral("DISPLAY"), _xvfb.displayName());
            (*host)->putEnvironment(QStringLiteral("QT_QUICK_BACKEND"), _backend == QLatin1String("default") ? QString() : _backend);
            require((*host)->start(_server.endpoint().host, _server.port(), 180000, true), "an instance did not start");
        }
        std::fprintf(stderr, "[%s] pids: A %lld, B %lld\n", qPrintable(_backend), _a->processId(), _b->processId());
        const auto [uinA, uinB] = RoadSteps::onboardBoth(*_a, *_b, stepTimeoutMs);
        require(!uinA.isEmpty(), "onboarding");
        _uinB = uinB;
        require(RoadSteps::addContact(*_a, uinB, stepTimeoutMs), "adding the contact");
        for (int round = 1; round <= _options.rounds; ++round) {
            _measure(QStringLiteral("video call"), round, [this] { _videoCall(); });
            _measure(QStringLiteral("remote desktop"), round, [this] { _remoteDesktop(); });
        }
        _finish();
    }

    void print() const
    {
        std::printf("\n== Qt Quick back end: %s; a call or session held %d s, memory settled %d s after it ended\n",
                    qPrintable(_backend), _options.holdSeconds, settleMs / 1000);
        std::printf("%-16s %5s %4s %9s %9s %9s %9s   %s\n", "what", "round", "who", "before MB", "during MB", "after MB",
                    "kept MB", "(anonymous: before, after)");
        for (const Row &row : _rows) {
            for (int who = 0; who < 2; ++who) {
                const Resident &before = row.before[who];
                const Resident &after = row.after[who];
                std::printf("%-16s %5d %4s %9.1f %9.1f %9.1f %9.1f   (%.1f, %.1f)%s\n", qPrintable(row.what), row.round,
                            who == 0 ? "A" : "B", before.total, row.during[who].total, after.total,
                            after.total - before.total, before.anonymous, after.anonymous,
                            row.round > 1 ? (after.total - before.total <= 5 ? "" : "  (target <= 5)") : "  (first: loads)");
            }
        }
    }

private:
    struct Row
    {
        QString what;
        int round = 0;
        Resident before[2];
        Resident during[2];
        Resident after[2];
    };

    void _sample(Resident (&into)[2])
    {
        into[0] = Resident::of(_a->processId());
        into[1] = Resident::of(_b->processId());
    }

    // Before (settled), during (after the hold) and after (ended and settled).
    void _measure(const QString &what, int round, const std::function<void()> &run)
    {
        Row row{what, round, {}, {}, {}};
        spin(settleMs);
        _sample(row.before);
        _during = &row.during;
        run();
        spin(settleMs);
        _sample(row.after);
        std::fprintf(stderr, "[%s] %s %d: A %.1f -> %.1f -> %.1f MB, B %.1f -> %.1f -> %.1f MB\n", qPrintable(_backend),
                     qPrintable(what), round, row.before[0].total, row.during[0].total, row.after[0].total,
                     row.before[1].total, row.during[1].total, row.after[1].total);
        _rows.push_back(row);
    }

    void _hold()
    {
        spin(_options.holdSeconds * 1000);
        _sample(*_during);
    }

    // A calls B from B's contact row, B answers, both see each other; after the hold A hangs up.
    void _videoCall()
    {
        InstanceHost &a = *_a;
        InstanceHost &b = *_b;
        require(a.invoke(contacts, QStringLiteral("run"), {_uinB, videoCallChoice}), "calling");
        require(b.waitFor(callsScreen, QStringLiteral("incoming"), true, stepTimeoutMs), "ringing");
        require(b.invoke(callsScreen, QStringLiteral("accept")), "answering");
        for (InstanceHost *side : {&a, &b}) {
            require(side->waitFor(callsScreen, QStringLiteral("callState"), activeState, stepTimeoutMs), "the call's start");
            requireFrames(*side, QStringLiteral("stageMainVideo"), "the other's picture");
        }
        _hold();
        require(a.invoke(callsScreen, QStringLiteral("hangup")), "hanging up");
        for (InstanceHost *side : {&a, &b}) {
            require(side->waitFor(rootStack, QStringLiteral("depth"), 1, stepTimeoutMs), "the calls page's end");
            require(side->waitFor(rootStack, QStringLiteral("busy"), false, stepTimeoutMs), "the calls page's end");
        }
    }

    // A asks for B's desktop from their chat, B allows, A sees it; after the hold A disconnects and
    // leaves the chat.
    void _remoteDesktop()
    {
        InstanceHost &a = *_a;
        InstanceHost &b = *_b;
        require(a.invoke(contacts, QStringLiteral("openChat"), {_uinB}), "opening the chat");
        const HostAnswer pm = a.waitForOther({QStringLiteral("dialogScreen")}, QStringLiteral("conversationId"), 0, stepTimeoutMs);
        require(pm, "the chat's page");
        const HostTarget page{QStringLiteral("dialogScreen"), QStringLiteral("viewModel"), {{QStringLiteral("conversationId"), pm.value}}};
        require(a.invoke(page, QStringLiteral("startRemoteDesktop")), "asking for the desktop");
        require(b.waitForOther(home, QStringLiteral("currentCall"), QJsonValue::Null, stepTimeoutMs), "the request");
        require(b.invoke(home, QStringLiteral("acceptActiveCall")), "accepting");
        const HostTarget prompt{QStringLiteral("remoteDesktopPermissionDialog"), QString()};
        require(b.waitFor(prompt, QStringLiteral("visible"), true, stepTimeoutMs), "the prompt");
        require(b.invoke(prompt, QStringLiteral("choose"), {1}), "allowing");
        require(a.waitFor(viewer, QStringLiteral("overlay"), QStringLiteral("None"), stepTimeoutMs), "the session");
        requireFrames(a, QStringLiteral("viewerVideo"), "the desktop's picture");
        _hold();
        require(a.invoke(viewer, QStringLiteral("disconnect")), "disconnecting");
        require(b.waitFor(home, QStringLiteral("hostBannerVisible"), false, stepTimeoutMs), "the host's end");
        require(a.waitFor(rootStack, QStringLiteral("busy"), false, stepTimeoutMs), "the viewer's end");
        while (a.get(rootStack, QStringLiteral("depth")).value.toInt() > 1) {
            require(RoadSteps::leavePage(a, stepTimeoutMs), "leaving the pages");
        }
    }

    void _finish()
    {
        for (auto *host : {&_a, &_b}) {
            if (*host) {
                (*host)->quit();
                host->reset();
            }
        }
        _coturn.stop();
        _xvfb.stop();
    }

    QString _backend;
    Options _options;
    TestXvfb _xvfb;
    TestCoturn _coturn;
    devserver::DevServer _server;
    std::unique_ptr<InstanceHost> _a;
    std::unique_ptr<InstanceHost> _b;
    QString _uinB;
    std::vector<Row> _rows;
    Resident (*_during)[2] = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(app.arguments());
    int failed = 0;
    std::vector<std::unique_ptr<MemoryRun>> runs;
    for (const QString &backend : options.backends) {
        runs.push_back(std::make_unique<MemoryRun>(backend, options));
        try {
            runs.back()->run();
        } catch (const std::exception &error) {
            std::fprintf(stderr, "[%s] the run stopped: %s\n", qPrintable(backend), error.what());
            failed = 1;
        }
    }
    for (const auto &run : runs) {
        run->print();
    }
    return failed;
}
