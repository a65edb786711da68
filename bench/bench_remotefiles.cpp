// Remote desktop file copies on loopback, in one run: a 128 MiB file downloaded and uploaded
// between two engines (viewer and host with file roots of their own), beside a bare pair of
// webrtcbin data channels sending the same file in 64 KiB blocks with the same water marks
// (RdFileStreamer) into a file, and beside a plain TCP copy of it over loopback. Each reports MB/s
// and the peak resident memory of the process during that copy.

#include "calls/rtc/GstSupport.h"
#include "calls/rtc/RtcDataChannel.h"
#include "calls/rtc/RtcPeerConnection.h"
#include "platform/Clock.h"
#include "remote/RdFileChannel.h"
#include "remote/RdFileStreamer.h"
#include "remote/RemoteDesktopService.h"
#include "support/CallSignalRelay.h"
#include "support/RemoteDesktopTestPeer.h"
#include "support/TestAsync.h"
#include "support/TestIceServers.h"
#include "support/TestPatternScreenSource.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <thread>

namespace {

// One pseudo-random source file is written by main, which then starts a viewer and a host engine
// and lets each benchmark copy that file by its own route. A benchmark clears the memory peak,
// starts a timer, copies, and passes the elapsed time and a byte comparison to report. The globals
// workDir and session carry the set-up into the benchmark functions and must be set before these
// run. The engine session is up during all the copies, so its memory is also part of the peaks of
// the TCP and bare channel runs.
constexpr qint64 fileBytes = 128 * 1024 * 1024;
constexpr int waitMs = 600000;
QTemporaryDir *workDir = nullptr;

// The file lies in the host's Documents, within the host's file roots, so the engines can download
// it; the other benchmarks read it straight from disk. workDir must be set before this is called.
QString sourceFile()
{
    return workDir->filePath(QStringLiteral("host/Documents/source.bin"));
}

// Forgets the peak so far (the kernel's "clear_refs" 5), so that the next reading is this copy's.
void resetPeakMemory()
{
    // The peak drops to the memory resident at this moment, not to zero, so a later reading
    // includes what the process already held.
    std::ofstream(QStringLiteral("/proc/self/clear_refs").toStdString()) << "5";
}

double peakMemoryMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    // A line such as "VmHWM:   204800 kB" loses its six-character label, is trimmed and cut at the
    // space; 204800 / 1024 gives 200 MiB. Without such a line the result is 0.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

void report(benchmark::State &state, qint64 elapsedMs, bool exact)
{
    state.SetIterationTime(double(elapsedMs) / 1000.0);
    // Megabytes here are decimal: 134,217,728 bytes in 1000 ms give about 134.2 MB/s, while the
    // peak is counted in binary MiB.
    state.counters["MBps"] = double(fileBytes) / 1e6 / (double(elapsedMs) / 1000.0);
    state.counters["peakMiB"] = peakMemoryMiB();
    if (!exact) {
        // A copy that is not exact is reported as an error, so its speed can't pass for a result.
        state.SkipWithError("the copy differs from the source");
    }
}

// Sizes are compared first, which lets the loop watch the end of one file only. Reading 1 MiB at a
// time keeps both files out of memory, and a file that can't be opened counts as different.
bool sameContent(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size()) {
        return false;
    }
    while (!fa.atEnd()) {
        if (fa.read(1 << 20) != fb.read(1 << 20)) {
            return false;
        }
    }
    return true;
}

// Creates the three folders, which may already exist, and returns callbacks that hold their own
// copy of the path, so they stay valid after the argument is gone.
RdFileRootsSource rootsIn(const QString &profile)
{
    for (const char *folder : {"Desktop", "Documents", "Downloads"}) {
        QDir().mkpath(profile + u'/' + QLatin1String(folder));
    }
    return {[profile] { return std::optional(profile); }, [] { return QStringList(); }};
}

// --- plain TCP over loopback

void BM_CopyTcp(benchmark::State &state)
{
    for (auto _ : state) {
        const QString target = workDir->filePath(QStringLiteral("tcp.bin"));
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0 from the zeroed struct, so bind picks a free one. getsockname then
        // writes the chosen port back into address, which the client's connect uses below.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        ::listen(server, 1);
        ::getsockname(server, reinterpret_cast<sockaddr *>(&address), &length);
        resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        // Receiving needs a thread of its own, because the blocking writes below would stall once
        // the socket buffers are full. The socket is already listening, so the client may connect
        // before accept is reached.
        std::thread receiver([server, target] {
            const int peer = ::accept(server, nullptr, nullptr);
            QFile out(target);
            out.open(QIODevice::WriteOnly);
            QByteArray buffer(65536, Qt::Uninitialized);
            ssize_t got = 0;
            // A read of 0 bytes means that the client has closed its end, which is how the
            // receiver learns that the file is complete.
            while ((got = ::read(peer, buffer.data(), buffer.size())) > 0) {
                out.write(buffer.constData(), got);
            }
            ::close(peer);
        });
        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        QFile in(sourceFile());
        in.open(QIODevice::ReadOnly);
        while (!in.atEnd()) {
            const QByteArray block = in.read(65536);
            qint64 sent = 0;
            // write may take less than it is given: if 40,000 of 65,536 bytes go out, the next
            // round sends the remaining 25,536 from that offset.
            while (sent < block.size()) {
                sent += ::write(client, block.constData() + sent, block.size() - sent);
            }
        }
        ::close(client);
        // Waits until the last bytes are written and the target is closed, so the time covers
        // receiving as well as sending. The client must be closed before this, or the receiver
        // would go on reading.
        receiver.join();
        ::close(server);
        report(state, timer.elapsed(), sameContent(sourceFile(), target));
    }
}

// --- a bare pair of data channels

void BM_CopyRawDataChannel(benchmark::State &state)
{
    for (auto _ : state) {
        RtcPeerConnection a{RtcConfiguration{}};
        RtcPeerConnection b{RtcConfiguration{}};
        // Created before the offer, so that the offer already describes a data channel.
        const auto channel = a.createDataChannel(QStringLiteral("rd-file"), QString());
        channel->setBufferedAmountLowThreshold(RdFileChannel::bufferedAmountLowThreshold);
        std::shared_ptr<RtcDataChannel> incoming;
        const QString target = workDir->filePath(QStringLiteral("raw.bin"));
        QFile out(target);
        out.open(QIODevice::WriteOnly);
        qint64 received = 0;
        // b learns of the channel through this signal. incoming keeps it alive, and its receiver
        // is connected at once, before the transfer, which waits for incoming, can send anything.
        QObject::connect(&b, &RtcPeerConnection::dataChannel, [&](const std::shared_ptr<RtcDataChannel> &c) {
            incoming = c;
            QObject::connect(c.get(), &RtcDataChannel::binaryReceived, [&](const QByteArray &bytes) {
                out.write(bytes);
                received += bytes.size();
            });
        });
        // Candidates go straight to the other peer, without a relay. Both handlers must be in
        // place before the descriptions are set, since setting a local one starts the gathering
        // and early candidates would be lost.
        QObject::connect(&a, &RtcPeerConnection::iceCandidate,
                         [&b](const RtcIceCandidate &c) { TestAsync::run(b.addIceCandidate(c)); });
        QObject::connect(&b, &RtcPeerConnection::iceCandidate,
                         [&a](const RtcIceCandidate &c) { TestAsync::run(a.addIceCandidate(c)); });
        const auto offer = TestAsync::run(a.createOffer({false, false}));
        TestAsync::run(a.setLocalDescription(offer));
        TestAsync::run(b.setRemoteDescription(offer));
        const auto answer = TestAsync::run(b.createAnswer());
        TestAsync::run(b.setLocalDescription(answer));
        TestAsync::run(a.setRemoteDescription(answer));
        // The two ends become ready separately: the sender's channel has to be open and the
        // receiver must have been given its own.
        if (!QTest::qWaitFor([&] { return channel->state() == RtcDataChannel::State::open && incoming; }, waitMs)) {
            state.SkipWithError("the data channel did not open");
            return;
        }
        RdFileStreamer streamer(Clock::instance());
        resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        TestAsync::run(streamer.stream(sourceFile(), 0,
                                       {[channel] { return channel; }, [] { return false; }, [](qint64) {}}));
        // The end of the stream speaks for the sending side, while blocks may still be on their
        // way. The copy is finished when all 134,217,728 bytes have reached the file's handler.
        QTest::qWaitFor([&] { return received == fileBytes; }, waitMs);
        // Closing flushes what the file object still buffers, which the comparison would otherwise
        // miss.
        out.close();
        report(state, timer.elapsed(), sameContent(sourceFile(), target));
        TestAsync::run(a.close());
        TestAsync::run(b.close());
    }
}

// --- two engines

class EngineSession
{
public:
    // The peers can only be joined in the body, since the relay needs the deliver functions of
    // both. Each has file roots and data folders of its own, as if on two machines.
    EngineSession()
        : _viewer(_relay.sendSignalFrom(CallSignalRelay::Side::caller),
                  {nullptr, nullptr, nullptr, rootsIn(workDir->filePath(QStringLiteral("viewer"))), nullptr,
                   ProfileRoots(workDir->filePath(QStringLiteral("vd")), workDir->filePath(QStringLiteral("vt")))}),
          _host(_relay.sendSignalFrom(CallSignalRelay::Side::callee),
                {std::make_shared<TestPatternScreenSource>(), nullptr, nullptr,
                 rootsIn(workDir->filePath(QStringLiteral("host"))), nullptr,
                 ProfileRoots(workDir->filePath(QStringLiteral("hd")), workDir->filePath(QStringLiteral("ht")))})
    {
        _relay.join(_viewer.deliver(), _host.deliver());
    }

    bool start()
    {
        const QString callId = QStringLiteral("bench-rd-files");
        TestAsync::run(_host.engine().acceptAsHost(callId, TestIceServers::loopbackOnly(), QStringLiteral("Viewer"), 1001));
        TestAsync::run(_viewer.engine().startAsViewer(callId, TestIceServers::loopbackOnly(), QStringLiteral("Host"), 1002));
        // Both sides are checked, for a session first and then for its state and file channel,
        // because one side can be ready before the other.
        if (!QTest::qWaitFor(
                [this] {
                    const auto v = _viewer.engine().currentSession();
                    const auto h = _host.engine().currentSession();
                    return v && h && v->state == RdSessionState::active && h->state == RdSessionState::active
                        && v->fileChannelState == RdFileChannelState::ready
                        && h->fileChannelState == RdFileChannelState::ready;
                },
                waitMs)) {
            return false;
        }
        // The listing is started but not awaited here: it can't finish until the host grants
        // access, which happens two steps below. Waiting for it now would block the very code that
        // gives the answer.
        auto roots = std::make_shared<SharedRun<RdDirectoryListing>>(_viewer.engine().listRemoteDirectory());
        QTest::qWaitFor([this] { return _host.engine().pendingFileAccessRequest().has_value(); }, waitMs);
        _host.engine().resolveIncomingFileAccessRequest(RdFileAccessMode::full);
        // The listing's end shows that the grant has gone through, so the copies start with access
        // settled and don't have to wait for it.
        return QTest::qWaitFor([roots] { return roots->isDone(); }, waitMs);
    }

    RemoteDesktopService &viewer() { return _viewer.engine(); }

private:
    // The relay is declared before the peers, so it exists when they take their send functions
    // from it and is destroyed after them.
    CallSignalRelay _relay;
    RemoteDesktopTestPeer _viewer;
    RemoteDesktopTestPeer _host;
};

EngineSession *session = nullptr;

void BM_DownloadEngines(benchmark::State &state)
{
    for (auto _ : state) {
        resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        // The engine returns the path it wrote to, and the comparison uses that path instead of
        // assuming the file's name in the target folder.
        const QString path = TestAsync::run(
            session->viewer().copyRemoteFileToLocal(workDir->filePath(QStringLiteral("viewer/Downloads")), sourceFile()));
        report(state, timer.elapsed(), sameContent(sourceFile(), path));
    }
}

void BM_UploadEngines(benchmark::State &state)
{
    for (auto _ : state) {
        const QString local = workDir->filePath(QStringLiteral("viewer/Documents/upload.bin"));
        // QFile::copy refuses to overwrite, so an older file has to go first. Both steps come
        // before the peak is cleared and the timer starts, which keeps this local copy out of the
        // figures.
        QFile::remove(local);
        QFile::copy(sourceFile(), local);
        resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        const QString path = TestAsync::run(
            session->viewer().copyLocalFileToRemote(local, workDir->filePath(QStringLiteral("host/Downloads"))));
        // Both homes are folders on this machine, so the path on the host's side can be opened and
        // compared directly.
        report(state, timer.elapsed(), sameContent(local, path));
    }
}

// One iteration already moves the whole file. The counters are set, not summed, so with more
// iterations they would show the last copy alone.
BENCHMARK(BM_CopyTcp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CopyRawDataChannel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DownloadEngines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UploadEngines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "talvo.*.info=false;talvo.*.debug=false");

    GstSupport::ensureInitialized();
    QTemporaryDir dir;
    workDir = &dir;
    QDir().mkpath(dir.filePath(QStringLiteral("host/Documents")));
    {
        // The enclosing block closes the file, and so flushes it, before the engines or a
        // benchmark can read it.
        QFile source(sourceFile());
        source.open(QIODevice::WriteOnly);
        // The fixed seed gives the same bytes on each run, so runs copy equal data.
        QRandomGenerator generator(7);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 written = 0; written < fileBytes; written += block.size()) {
            // fillRange counts 32-bit words, so a block of 1,048,576 bytes takes 262,144 of them;
            // 128 such blocks make up the file.
            generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            source.write(block);
        }
    }
    // Declared after dir, so the engines are destroyed before their folders are removed.
    EngineSession engines;
    if (!engines.start()) {
        std::cerr << "the engines' session did not start" << std::endl;
        return 1;
    }
    session = &engines;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    session = nullptr;
    // The viewer's engine is shut down and waited for while the relay, the host and the folders
    // still exist.
    TestAsync::run(engines.viewer().dispose());
    return 0;
}
