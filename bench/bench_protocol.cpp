// Codec throughput beside memcpy of the same bytes, and request round trips on one loopback TLS
// connection beside a raw TLS echo with the same set-up.
#include "protocol/TalvoProtocolClient.h"
#include "protocol/TlvCodec.h"
#include "protocol/TlvValue.h"
#include "server/DevServer.h"
#include "support/TestAsync.h"
#include "support/TestTls.h"

#include <QCoreApplication>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>

#include <QCoroIODevice>

#include <benchmark/benchmark.h>

#include <cstring>

using devserver::DevServer;

namespace {

// A fixed instant, not the current time, so that the encoded bytes are the same on every run.
QDateTime someTime()
{
    return QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
}

// The text is the one thing that varies between messages; the other seven fields are constants, so
// callers set the payload's size by the text's length alone.
QList<TlvField> messageFields(const QString &text)
{
    return {{1, TlvValue::uint64(9'000'000'001)}, {2, TlvValue::uint64(42)},        {3, TlvValue::uint64(7)},
            {4, TlvValue::uint64(100'200)},       {5, TlvValue::time(someTime())}, {6, TlvValue::uint8(0)},
            {7, TlvValue::string(text)},          {14, TlvValue::uint32(0)}};
}

// A message frame near the largest payload: 32 KB of text and the usual numbers.
QList<TlvField> largeMessage()
{
    return messageFields(QString(32'600, QLatin1Char('x')));
}

// A history page: 200 short messages in an embedded list.
QList<QByteArray> pageItems()
{
    // Each item is already encoded, and the index makes the texts differ: 28 characters for item
    // 0, 30 for item 199.
    QList<QByteArray> items;
    for (int i = 0; i < 200; ++i) {
        items.append(tlvEncode(messageFields(QStringLiteral("message number %1 of the page").arg(i))));
    }
    return items;
}

QByteArray pagePayload()
{
    return tlvEncode({{2, TlvValue::uint64(7)}, {3, TlvValue::encodeEmbeddedList(pageItems())}, {4, TlvValue::flag(true)}});
}

void BM_TlvEncode_MessageFrame(benchmark::State &state)
{
    const auto fields = largeMessage();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray out = tlvEncode(fields);
        // The input does not change, so the last size holds for every iteration and the total is
        // iterations times it.
        bytes = out.size();
        // Keeps the optimiser from dropping the encoding as unused work.
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_TlvDecode_MessageFrame(benchmark::State &state)
{
    const QByteArray payload = tlvEncode(largeMessage());
    for (auto _ : state) {
        const TlvMap map = tlvDecode(payload);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetBytesProcessed(state.iterations() * payload.size());
}

void BM_Memcpy_MessageFrame(benchmark::State &state)
{
    const QByteArray payload = tlvEncode(largeMessage());
    for (auto _ : state) {
        // Allocated inside the loop because the codec's output is new on each pass too; left
        // uninitialised so that no fill is timed on top of the copy.
        QByteArray copy(payload.size(), Qt::Uninitialized);
        std::memcpy(copy.data(), payload.constData(), size_t(payload.size()));
        benchmark::DoNotOptimize(copy.constData());
    }
    state.SetBytesProcessed(state.iterations() * payload.size());
}

// Times the items' encoding together with the page's. The result has the same fields as
// pagePayload, so its rate can be set beside the memcpy of that page.
void BM_TlvEncode_List200(benchmark::State &state)
{
    // Built before the loop so that formatting the texts is not timed.
    QList<QList<TlvField>> messages;
    for (int i = 0; i < 200; ++i) {
        messages.append(messageFields(QStringLiteral("message number %1 of the page").arg(i)));
    }
    qsizetype bytes = 0;
    for (auto _ : state) {
        QList<QByteArray> items;
        items.reserve(200);
        for (const auto &fields : messages) {
            items.append(tlvEncode(fields));
        }
        const QByteArray out = tlvEncode({{2, TlvValue::uint64(7)}, {3, TlvValue::encodeEmbeddedList(items)}, {4, TlvValue::flag(true)}});
        bytes = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_TlvDecode_List200(benchmark::State &state)
{
    const QByteArray payload = pagePayload();
    for (auto _ : state) {
        const TlvMap page = tlvDecode(payload);
        int fields = 0;
        // Dereferenced without a check: pagePayload always writes field 3. Both levels are
        // decoded, the page once and then each of its 200 items.
        for (const auto item : TlvValue::parseEmbeddedList(*page.value(3))) {
            // The sum makes every nested decode count towards a used result.
            fields += page.nested(item).size();
        }
        benchmark::DoNotOptimize(fields);
    }
    state.SetBytesProcessed(state.iterations() * payload.size());
}

void BM_Memcpy_List200(benchmark::State &state)
{
    const QByteArray payload = pagePayload();
    for (auto _ : state) {
        QByteArray copy(payload.size(), Qt::Uninitialized);
        std::memcpy(copy.data(), payload.constData(), size_t(payload.size()));
        benchmark::DoNotOptimize(copy.constData());
    }
    state.SetBytesProcessed(state.iterations() * payload.size());
}

// Runs a server object on a thread of its own, as a real server would be.
template<typename Server>
class ServerThread
{
public:
    ServerThread()
    {
        // The thread's event loop has to run, since the blocking call below waits for it to
        // deliver the call. The server is created over there so that it and the objects it makes
        // belong to that thread.
        _thread.start();
        _context.moveToThread(&_thread);
        QMetaObject::invokeMethod(&_context, [this] { _server = new Server; }, Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        // Deleted on the thread it lives on, while the event loop still runs; after quit this call
        // would wait for ever. The wait then lets the thread end before the QThread member is
        // destroyed.
        QMetaObject::invokeMethod(&_context, [this] { delete _server; }, Qt::BlockingQueuedConnection);
        _thread.quit();
        _thread.wait();
    }
    template<typename Fn>
    void run(Fn fn)
    {
        // Returns once fn has finished, so fn may capture the caller's locals by reference and
        // hand results back through them. Calling run from the server's own thread, or from inside
        // fn, would deadlock.
        QMetaObject::invokeMethod(&_context, [this, fn] { fn(*_server); }, Qt::BlockingQueuedConnection);
    }

private:
    QThread _thread;
    QObject _context;
    Server *_server = nullptr;
};

// A TLS echo with the development server's certificate and protocol set-up.
class EchoServer : public QObject
{
public:
    EchoServer()
    {
        QSslConfiguration tls = TestTls::serverConfiguration();
        tls.setAllowedNextProtocols({TalvoProtocolClient::applicationProtocol});
        _server.setSslConfiguration(tls);
        connect(&_server, &QSslServer::pendingConnectionAvailable, this, [this] {
            // One signal may stand for several connections, so the queue is emptied until it
            // returns null.
            while (auto *socket = _server.nextPendingConnection()) {
                // Echoes whatever has arrived, which may be part of a frame; echoBatch puts the
                // pieces together.
                connect(socket, &QIODevice::readyRead, socket, [socket] { socket->write(socket->readAll()); });
            }
        });
        // No port is given, so the system picks a free one, which port() reads afterwards.
        _server.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return _server.serverPort(); }

private:
    QSslServer _server;
};

constexpr quint8 echoRequest = 90;
// Round trips per iteration, which spreads the cost of starting and ending the coroutine. The
// reported time is for a whole batch: 5000 microseconds mean 50 a trip.
constexpr int batch = 100;

QList<TlvField> requestFields()
{
    return {{2, TlvValue::uint64(7)}, {3, TlvValue::string(QStringLiteral("a short request of the usual size"))}};
}

// Sends each request after the previous reply has come, so this measures latency, not requests in
// parallel. The client is held by reference and must outlive the task.
QCoro::Task<int> clientBatch(TalvoProtocolClient &client)
{
    int fields = 0;
    for (int i = 0; i < batch; ++i) {
        const TlvMap reply = co_await client.request(echoRequest, requestFields());
        fields += reply.size();
    }
    co_return fields;
}

void BM_RoundTrip_Client(benchmark::State &state)
{
    ServerThread<DevServer> server;
    TalvoServerConfig endpoint;
    server.run([&](DevServer &s) {
        // Listening comes before the endpoint is read, and the reply is scripted before any client
        // connects.
        s.listen();
        endpoint = s.endpoint();
        s.scriptReply(echoRequest, echoRequest + 1, {{2, TlvValue::uint64(7)}, {3, TlvValue::string(QStringLiteral("a short reply of the usual size"))}});
    });
    auto client = TestAsync::run(TalvoProtocolClient::connect(endpoint, TestTls::clientConfiguration()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(TestAsync::run(clientBatch(*client)));
    }
    state.SetItemsProcessed(state.iterations() * batch);
    // Closed after the timed loop, while the server still runs.
    TestAsync::run(client->close());
}

// Takes the frame by value so that the coroutine keeps its own copy across suspensions; the socket
// is a reference and must outlive it.
QCoro::Task<qint64> echoBatch(QSslSocket &socket, QByteArray frame)
{
    qint64 total = 0;
    for (int i = 0; i < batch; ++i) {
        socket.write(frame);
        QByteArray received;
        // TLS delivers a stream, not frames: a 60-byte echo may come as 40 and then 20 bytes,
        // taking two passes. The next frame is written only after the whole echo, so bytes of two
        // trips never mix.
        while (received.size() < frame.size()) {
            co_await qCoro(socket).waitForReadyRead(-1);
            received += socket.readAll();
        }
        total += received.size();
    }
    co_return total;
}

void BM_RoundTrip_RawTlsEcho(benchmark::State &state)
{
    ServerThread<EchoServer> server;
    quint16 port = 0;
    server.run([&](EchoServer &s) { port = s.port(); });
    QSslSocket socket;
    QSslConfiguration tls = TestTls::clientConfiguration();
    tls.setAllowedNextProtocols({TalvoProtocolClient::applicationProtocol});
    socket.setSslConfiguration(tls);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    // This blocks the calling thread; the handshake can still finish because the echo server
    // answers on its own thread.
    if (!socket.waitForEncrypted(5000)) {
        state.SkipWithError("TLS echo did not connect");
        return;
    }
    // The same bytes the client sends for one request.
    QList<TlvField> fields = requestFields();
    fields.prepend({1, TlvValue::uint32(1)});
    // Encoded once, outside the loop, so the gap to the client benchmark includes the client's
    // encoding and decoding.
    const QByteArray frame = ProtocolFrame::encode(echoRequest, tlvEncode(fields));
    for (auto _ : state) {
        benchmark::DoNotOptimize(TestAsync::run(echoBatch(socket, frame)));
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

} // namespace

BENCHMARK(BM_TlvEncode_MessageFrame);
BENCHMARK(BM_TlvDecode_MessageFrame);
BENCHMARK(BM_Memcpy_MessageFrame);
BENCHMARK(BM_TlvEncode_List200);
BENCHMARK(BM_TlvDecode_List200);
BENCHMARK(BM_Memcpy_List200);
// Wall-clock time, because the server works on another thread and the waiting here uses little of
// this thread's processor time.
BENCHMARK(BM_RoundTrip_Client)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RoundTrip_RawTlsEcho)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv)
{
    // Must exist before the benchmarks run: the sockets and coroutines on this thread need its
    // event handling.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so what is left is a mistyped option and ends the
    // run before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
