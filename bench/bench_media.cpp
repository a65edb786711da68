// Media transfer throughput against the development server's media endpoint on loopback, beside
// curl making the same transfer, and how far the client's resident memory grows while it runs.
// The server runs in a child process (this program started with --serve-media), so that its
// buffers do not count towards the client's memory.

#include "media/MediaService.h"
#include "server/MediaEndpoint.h"
#include "support/TestAsync.h"
#include "support/TestTls.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <cstdio>
#include <iostream>

#include <unistd.h>

using devserver::MediaEndpoint;

namespace {

const QString token = QStringLiteral("bench-token");
constexpr qint64 smallFile = 8 << 20;
constexpr qint64 fullFile = 32 << 20;
const QString serveFlag = QStringLiteral("--serve-media");

// The fixed seed gives the same bytes in each run and in both processes. The buffer starts
// uninitialized because the generator overwrites it in 4-byte words, 2,097,152 of them for 8 MiB.
// The size must therefore be a multiple of 4, or the last bytes would stay unset.
QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(11);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// Server and client run in different processes and work out the same id from the size, such as
// "bench-8388608" for 8 MiB, so no ids have to be passed between them.
QString mediaIdForSize(qint64 size)
{
    return QStringLiteral("bench-%1").arg(size);
}

struct Context
{
    // Declared before the server process, so it is destroyed after it and the folder outlives the
    // child. The port stays 0 until main() has read it from the child.
    QTemporaryDir workDir;
    QProcess server;
    quint16 port = 0;

    QString fileOfSize(qint64 size)
    {
        const QString path = workDir.filePath(QStringLiteral("upload-%1.bin").arg(size));
        if (!QFile::exists(path)) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(randomBytes(size));
        }
        return path;
    }

    QString base() const { return QStringLiteral("https://127.0.0.1:%1").arg(port); }
};

// Points to a local of main(), because benchmark functions take no argument of ours. It is valid
// while the benchmarks run and stays null in the serving process.
Context *context = nullptr;

// The session carries the port just below the media endpoint's, such as 5000 for an endpoint on
// 5001, so the client has to add one to reach it.
AccountSession benchSession()
{
    AccountSession session;
    session.serverHost = QStringLiteral("127.0.0.1");
    session.serverPort = context->port - 1;
    session.accessToken = token;
    return session;
}

qint64 residentKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
        }
    }
    return 0;
}

// Resets the kernel's peak resident size of this process, so that the next peak belongs to what
// runs after it.
void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

double runCurl(const QStringList &arguments)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               QStringList{QStringLiteral("-sS"), QStringLiteral("--fail"), QStringLiteral("--cacert"),
                           QDir(TestTls::caDirectory()).filePath(QStringLiteral("ca.pem")), QStringLiteral("-H"),
                           QStringLiteral("authorization: Bearer ") + token, QStringLiteral("-w"),
                           QStringLiteral("%{time_total}")}
                   + arguments);
    if (!curl.waitForFinished(120'000) || curl.exitCode() != 0) {
        std::cerr << "curl failed: " << curl.readAllStandardError().toStdString() << std::endl;
        return -1;
    }
    return curl.readAllStandardOutput().trimmed().toDouble();
}

// Both clients take turns, so that both meet the same load on the machine; the benchmark's own time
// is the client's, and the counters put the two rates side by side.
void reportRates(benchmark::State &state, qint64 size, double clientSeconds, double curlSeconds, qint64 peakGrowthKiB)
{
    // Both times are sums over the iterations. Twenty transfers of 8 MiB are 160 MiB: at 0.8 s for
    // the client and 1 s for curl the rates are 200 and 160, and client_vs_curl is 1.25. Above 1
    // the client is faster.
    const double megabytes = double(size) * double(state.iterations()) / (1024.0 * 1024.0);
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["client_MiBps"] = megabytes / clientSeconds;
    state.counters["curl_MiBps"] = megabytes / curlSeconds;
    state.counters["client_vs_curl"] = curlSeconds / clientSeconds;
    state.counters["peak_rss_growth_MiB"] = double(peakGrowthKiB) / 1024;
}

void BM_Download(benchmark::State &state)
{
    const qint64 size = state.range(0);
    const MediaService service(TestTls::clientConfiguration());
    const QString mediaId = mediaIdForSize(size);
    const QString curlTarget = context->workDir.filePath(QStringLiteral("curl-download.bin"));
    double clientSeconds = 0;
    double curlSeconds = 0;
    qint64 peakGrowthKiB = 0;
    for (auto _ : state) {
        // Without this, later iterations could be served from the local cache instead of the
        // network.
        TestAsync::run(service.evictCachedMedia(mediaId));
        const qint64 before = residentKiB("VmRSS:");
        resetPeakResident();
        QElapsedTimer timer;
        timer.start();
        const QString path = TestAsync::run(service.downloadToFile(std::nullopt, mediaId, benchSession(), "bench"));
        const double seconds = timer.nsecsElapsed() / 1e9;
        peakGrowthKiB = std::max(peakGrowthKiB, residentKiB("VmHWM:") - before);
        // Hands the library the client's time alone, so that neither the eviction nor curl's turn
        // counts. This works together with UseManualTime() at the registration.
        state.SetIterationTime(seconds);
        clientSeconds += seconds;
        if (QFileInfo(path).size() != size) {
            state.SkipWithError("short download");
            return;
        }
        const double curl = runCurl({QStringLiteral("-o"), curlTarget, context->base() + "/media/" + mediaId});
        // Zero is refused along with the -1 of a failed run, because reportRates() divides by the
        // sum of these times.
        if (curl <= 0) {
            state.SkipWithError("curl failed");
            return;
        }
        curlSeconds += curl;
    }
    reportRates(state, size, clientSeconds, curlSeconds, peakGrowthKiB);
}

void BM_Upload(benchmark::State &state)
{
    const qint64 size = state.range(0);
    const MediaService service(TestTls::clientConfiguration());
    // Written before the loop, so that creating the file is not part of an upload.
    const QString path = context->fileOfSize(size);
    double clientSeconds = 0;
    double curlSeconds = 0;
    qint64 peakGrowthKiB = 0;
    for (auto _ : state) {
        const qint64 before = residentKiB("VmRSS:");
        resetPeakResident();
        QElapsedTimer timer;
        timer.start();
        const UploadedMedia uploaded = TestAsync::run(
            service.uploadAttachment(path, std::nullopt, benchSession(), QStringLiteral("application/octet-stream")));
        const double seconds = timer.nsecsElapsed() / 1e9;
        peakGrowthKiB = std::max(peakGrowthKiB, residentKiB("VmHWM:") - before);
        state.SetIterationTime(seconds);
        clientSeconds += seconds;
        TestAsync::run(service.evictCachedMedia(uploaded.mediaId));
        // -T streams the file as curl reads it, as the client does; -X POST keeps the method.
        const double curl = runCurl({QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-T"), path,
                                     QStringLiteral("-H"), QStringLiteral("content-type: application/octet-stream"),
                                     QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                     context->base() + QStringLiteral("/media/upload")});
        if (curl <= 0) {
            state.SkipWithError("curl failed");
            return;
        }
        curlSeconds += curl;
    }
    reportRates(state, size, clientSeconds, curlSeconds, peakGrowthKiB);
}

// The iteration count is fixed, so client and curl each make 20 transfers per size and the memory
// growth is the largest of 20.
BENCHMARK(BM_Download)->Arg(smallFile)->Arg(fullFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Upload)->Arg(smallFile)->Arg(fullFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int serveMedia(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MediaEndpoint endpoint([](const QString &given) { return given == token; });
    if (endpoint.listenTls() == 0) {
        return 1;
    }
    // The media must be in place before the port is printed, because the parent starts its
    // transfers once it has read that line.
    for (const qint64 size : {smallFile, fullFile}) {
        endpoint.addMedia(randomBytes(size), "application/octet-stream", mediaIdForSize(size));
    }
    // The parent takes the first line as the port, so nothing may be printed before it. Stdout is
    // a pipe here and therefore buffered, and without the flush the parent would wait until its
    // timeout.
    std::printf("%u\n", unsigned(endpoint.port()));
    std::fflush(stdout);
    // Serves until the parent closes our input, or ends without closing it.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char byte;
        // A closed pipe also counts as readable, and read() then returns 0, which ends the loop.
        // Bytes that do arrive are dropped.
        if (::read(STDIN_FILENO, &byte, 1) <= 0) {
            app.quit();
        }
    });
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    // Checked before the application object is created, because serveMedia() makes its own and a
    // process may have one.
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == serveFlag) {
        return serveMedia(argc, argv);
    }
    QCoreApplication app(argc, argv);
    Context ctx;
    context = &ctx;
    qputenv("TALVO_PROFILE_ROOT", ctx.workDir.filePath(QStringLiteral("profile")).toUtf8());

    ctx.server.setProgram(QCoreApplication::applicationFilePath());
    ctx.server.setArguments({serveFlag});
    // The child's errors go straight to our stderr, while its stdout stays a pipe from which the
    // port is read.
    ctx.server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ctx.server.start();
    if (!ctx.server.waitForReadyRead(60'000)) {
        std::cerr << "the media server did not start" << std::endl;
        return 1;
    }
    ctx.port = quint16(ctx.server.readLine().trimmed().toUInt());

    // One transfer each way first, so that loading TLS and the certificates is not timed.
    const MediaService service(TestTls::clientConfiguration());
    TestAsync::run(service.uploadBytes("warm-up", "text/plain", benchSession(), QStringLiteral("warm-up")));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The child sees the end of its input and quits its event loop. Waiting for it here lets it
    // exit by itself before the QProcess is destroyed.
    ctx.server.closeWriteChannel();
    ctx.server.waitForFinished();
    return 0;
}
