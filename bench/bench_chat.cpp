// A chat service's cold bootstrap of a busy account (200 conversations: 120 groups, 30 channels and
// 50 private ones whose newest message is encrypted for this device; 20,000 messages on the
// server), from initialize() until the roster and every newest message are stored, beside the same
// request frames sent one at a time on a bare protocol client; and the process's resident memory
// after that bootstrap beside before the service existed. A second account of 200 groups and
// channels only shows the service's own cost apart from setting up end-to-end sessions. The server runs in a child process (this
// program started with --serve-chat), so that neither its time nor its memory counts as the client's.

#include "BenchServerProcess.h"
#include "account/AuthService.h"
#include "chat/ChatCore.h"
#include "chat/ChatService.h"
#include "crypto/SecureRandom.h"
#include "db/LocalDatabase.h"
#include "db/SqliteDatabase.h"
#include "e2e/E2eService.h"
#include "e2e/TalvoE2eServerPort.h"
#include "protocol/TlvCodec.h"
#include "protocol/TlvMap.h"
#include "server/DevServer.h"
#include "support/E2eServiceDevice.h"
#include "support/TestAsync.h"
#include "support/TestTls.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <iostream>


using devserver::DevServer;
using devserver::ServerConversation;

namespace {

const QString serveFlag = QStringLiteral("--serve-chat");
constexpr int conversationsPerAccount = 200;
constexpr int channels = 30;
constexpr int privateConversations = 50;
constexpr int messagesPerConversation = 100;
constexpr quint8 helloFrame = 1;
constexpr quint8 authenticateFrame = 16;

QString secretOf(int peer)
{
    return QStringLiteral("secret from peer %1").arg(peer);
}

QString newestOf(qint64 conversationId)
{
    return QStringLiteral("message %1 of conversation %2").arg(messagesPerConversation - 1).arg(conversationId);
}

// ---- the server's side (child process) ----

IncomingMessage plainMessage(qint64 sender, const QString &text, qint64 atMs)
{
    IncomingMessage message;
    message.senderUin = sender;
    message.createdAt = QDateTime::fromMSecsSinceEpoch(atMs);
    message.text = text;
    return message;
}

// Fills the server: peers with their own keys, each sending this device one encrypted message, and
// the account's conversations with their history, written straight into the server's store.
void seed(DevServer &server, qint64 uin, const QString &deviceId, int privateCount)
{
    const AuthService auth(TestTls::clientConfiguration());
    auto &conversations = server.store().conversations();
    auto &log = server.store().messages();
    qint64 clock = 1'700'000'000'000;
    const auto appendHistory = [&](const ServerConversation &conversation, qint64 sender, const QString &senderDevice) {
        for (int i = 0; i < messagesPerConversation - 1; ++i) {
            log.append(conversation.id, {sender, senderDevice},
                       plainMessage(sender, QStringLiteral("message %1 of conversation %2").arg(i).arg(conversation.id),
                                    ++clock),
                       std::nullopt);
        }
    };
    qint64 firstPeer = 0;
    QString firstPeerDevice;
    for (int p = 0; p < std::max(privateCount, 1); ++p) {
        const AuthenticatedClientSession peer = TestAsync::run(
            auth.createAccountAuthenticated(QStringLiteral("Peer %1").arg(p), std::nullopt, server.endpoint()));
        const qint64 peerUin = peer.session.uin.toLongLong();
        if (p == 0) {
            firstPeer = peerUin;
            firstPeerDevice = peer.session.deviceId;
        }
        if (p < privateCount) {
            E2eServiceDevice device(peer.session, std::make_unique<TalvoE2eServerPort>(peer.initialClient));
            device.bootstrap();
            const ServerConversation &conversation = conversations.privateConversation(uin, peerUin);
            appendHistory(conversation, peerUin, peer.session.deviceId);
            TestAsync::run(
                device.service().ensurePeerRatchetSessions(device.port(), QString::number(uin), device.session()));
            const QList<EncryptedPmTarget> copies = device.sendText(conversation.id, QString::number(uin), secretOf(p));
            IncomingMessage newest = plainMessage(peerUin, QString(), ++clock);
            newest.text.reset();
            auto &stored = log.append(conversation.id, {peerUin, peer.session.deviceId}, newest, std::nullopt);
            for (const EncryptedPmTarget &copy : copies) {
                if (copy.targetDeviceId == deviceId) {
                    stored.copies.insert(copy.targetDeviceId, {copy.ciphertext, copy.sessionHeader});
                }
            }
        }
        TestAsync::run(peer.initialClient->close());
    }
    const int groups = conversationsPerAccount - channels - privateCount;
    for (int g = 0; g < groups + channels; ++g) {
        const int type = g < groups ? ServerConversation::group : ServerConversation::channel;
        const ServerConversation &conversation =
            conversations.createGroup(type, QStringLiteral("Room %1").arg(g), firstPeer, {uin});
        appendHistory(conversation, firstPeer, firstPeerDevice);
        log.append(conversation.id, {firstPeer, firstPeerDevice},
                   plainMessage(firstPeer, newestOf(conversation.id), ++clock), std::nullopt);
    }
}

// The request frames a connection of the account received after it signed in, one per line: the
// type and the payload in hexadecimal.
void printFrames(DevServer &server, qint64 uin)
{
    const auto open = server.connectionsOf(uin);
    if (!open.isEmpty()) {
        bool signedIn = false;
        for (const ProtocolFrame &frame : open.last()->receivedFrames()) {
            if (frame.type == helloFrame || frame.type == authenticateFrame) {
                signedIn = frame.type == authenticateFrame;
                continue;
            }
            if (signedIn) {
                std::printf("%u %s\n", unsigned(frame.type), frame.payload.toHex().constData());
            }
        }
    }
    std::printf("end\n");
    std::fflush(stdout);
}

void serveChatCommand(DevServer &server, const QList<QByteArray> &command)
{
    if (command.first() == "seed") {
        seed(server, command.value(1).toLongLong(), QString::fromLatin1(command.value(2)), command.value(3).toInt());
        std::printf("seeded\n");
        std::fflush(stdout);
    } else if (command.first() == "frames") {
        printFrames(server, command.value(1).toLongLong());
    }
}

// ---- the client's side ----

// One account of the benchmark: its login, the database of its device holding only the device's
// identity, and the frames of one bootstrap.
struct BenchAccount
{
    AccountSession session;
    QString templateRoot;
    int privateConversations = 0;
    QList<ProtocolFrame> bootstrapFrames;
};

struct World
{
    QTemporaryDir workDir;
    BenchServerProcess server;
    std::optional<AuthService> auth;
    // The busy account with private conversations, and the one with groups and channels only.
    BenchAccount accounts[2];
    // Resident memory before the first chat service existed, and after its bootstrap.
    qint64 rssBeforeKiB = 0;
    qint64 rssAfterKiB = 0;
    bool firstBootstrapComplete = false;
};

World *world = nullptr;

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return 0;
}

void runEventsUntil(const std::function<bool()> &done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

QCoro::Task<> nothing()
{
    co_return;
}

// One device of the account on a fresh copy of the database that holds only its identity.
class BenchDevice
{
public:
    explicit BenchDevice(const BenchAccount &account) : _account(account)
    {
        const QString data = _dir.filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        QFile::copy(LocalDatabase::databasePath(account.templateRoot), LocalDatabase::databasePath(data));
        TestAsync::run(_database.open(QStringLiteral("key"), data));
        const AuthenticatedClientSession signedIn = TestAsync::run(world->auth->connectAuthenticated(account.session));
        ChatDependencies dependencies;
        dependencies.engines = std::make_shared<const ChatEngineFactory>(TestTls::clientConfiguration());
        dependencies.roots = ProfileRoots(data, _dir.filePath(QStringLiteral("temp")));
        const AuthService *auth = &*world->auth;
        chat = std::make_unique<ChatService>(
            signedIn.initialClient, [](std::optional<TalvoProtocolException>) { return nothing(); },
            [](AccountSession) { return nothing(); },
            [auth](AccountSession session, AuthService::SessionRefreshed refreshed) {
                return auth->connectAuthenticated(std::move(session), std::move(refreshed));
            },
            signedIn.session, _store, dependencies);
    }

    ~BenchDevice()
    {
        TestAsync::run(chat->dispose());
        chat.reset();
        TestAsync::run(_database.close());
    }

    // Jobs handed to the profile database's worker so far: each is one round trip for its caller.
    quint64 databaseJobs() const { return _database.db()->jobsPosted(); }

    void bootstrap()
    {
        TestAsync::run(chat->initialize());
        runEventsUntil([this] { return !chat->core().sync->isBootstrapRunning(); });
    }

    // Whether every conversation holds its newest message, the private ones decrypted.
    bool hasEverything()
    {
        const QList<LocalConversation> stored = TestAsync::run(_store->getConversations());
        if (stored.size() != conversationsPerAccount) {
            return false;
        }
        int secrets = 0;
        for (const LocalConversation &conversation : stored) {
            const QList<LocalMessage> newest = TestAsync::run(
                _store->getMessages(conversation.conversationId(), 1, std::nullopt, _account.session.uin));
            if (newest.size() != 1) {
                return false;
            }
            const QString text = newest.first().textContent().value_or(QString());
            if (text.startsWith(QLatin1String("secret from peer"))) {
                ++secrets;
            } else if (text != newestOf(conversation.conversationId())) {
                return false;
            }
        }
        return secrets == _account.privateConversations;
    }

    std::unique_ptr<ChatService> chat;

private:
    const BenchAccount &_account;
    QTemporaryDir _dir;
    LocalDatabase _database{0};
    std::shared_ptr<MessageStore> _store = std::make_shared<MessageStore>(_database);
};

// Measured around the process's first chat service (see main), before any other bootstrap ran.
void BM_ProcessRss_AfterColdBootstrap(benchmark::State &state)
{
    for (auto _ : state) {
        if (!world->firstBootstrapComplete) {
            state.SkipWithError("the bootstrap did not store every newest message");
        }
    }
    state.counters["rss_before_MiB"] = double(world->rssBeforeKiB) / 1024;
    state.counters["rss_after_MiB"] = double(world->rssAfterKiB) / 1024;
    state.counters["rss_growth_MiB"] = double(world->rssAfterKiB - world->rssBeforeKiB) / 1024;
}

void BM_ColdBootstrap_ChatService(benchmark::State &state)
{
    const BenchAccount &account = world->accounts[state.range(0)];
    quint64 databaseJobs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            BenchDevice device(account);
            const quint64 jobsBefore = device.databaseJobs();
            state.ResumeTiming();
            device.bootstrap();
            state.PauseTiming();
            databaseJobs += device.databaseJobs() - jobsBefore;
            if (!device.hasEverything()) {
                state.SkipWithError("the bootstrap did not store every newest message");
            }
        }
        state.ResumeTiming();
    }
    state.counters["requests"] = double(account.bootstrapFrames.size());
    state.counters["db_jobs"] = double(databaseJobs) / double(state.iterations());
}

QCoro::Task<> replay(std::shared_ptr<TalvoProtocolClient> client, QList<ProtocolFrame> frames)
{
    for (const ProtocolFrame &frame : frames) {
        const TlvMap fields = tlvDecode(frame.payload);
        QList<TlvField> request;
        for (const quint16 tag : fields.tags()) {
            if (tag != 1) {
                request.append({tag, fields.value(tag)->toByteArray()});
            }
        }
        co_await client->request(frame.type, request);
    }
}

void BM_ColdBootstrap_BareClientSameFrames(benchmark::State &state)
{
    const BenchAccount &account = world->accounts[state.range(0)];
    for (auto _ : state) {
        state.PauseTiming();
        const AuthenticatedClientSession signedIn = TestAsync::run(world->auth->connectAuthenticated(account.session));
        state.ResumeTiming();
        TestAsync::run(replay(signedIn.initialClient, account.bootstrapFrames));
        state.PauseTiming();
        TestAsync::run(signedIn.initialClient->close());
        state.ResumeTiming();
    }
    state.counters["requests"] = double(account.bootstrapFrames.size());
}

// The frames of one bootstrap of the account, as the server received them.
void recordBootstrapFrames(BenchAccount &account)
{
    BenchDevice device(account);
    device.bootstrap();
    world->server.send("frames " + account.session.uin.toLatin1());
    QList<ProtocolFrame> frames;
    for (;;) {
        const QByteArray line = world->server.readLine();
        if (line == "end") {
            account.bootstrapFrames = frames;
            return;
        }
        const QList<QByteArray> parts = line.split(' ');
        frames.append(ProtocolFrame{quint8(parts.value(0).toUInt()), 0, QByteArray::fromHex(parts.value(1))});
    }
}

} // namespace

BENCHMARK(BM_ProcessRss_AfterColdBootstrap)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Argument 0: the busy account with 50 encrypted private conversations; 1: groups and channels only.
BENCHMARK(BM_ColdBootstrap_ChatService)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColdBootstrap_BareClientSameFrames)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char **argv)
{
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == serveFlag) {
        return serveBenchCommands(argc, argv, serveChatCommand);
    }
    QCoreApplication app(argc, argv);
    World w;
    world = &w;
    qputenv("TALVO_PROFILE_ROOT", w.workDir.filePath(QStringLiteral("profile")).toUtf8());
    if (!w.server.start(serveFlag)) {
        std::cerr << "the chat server did not start" << std::endl;
        return 1;
    }
    const TalvoServerConfig endpoint = w.server.endpoint();
    w.auth.emplace(TestTls::clientConfiguration());

    // Each account and its device's identity, published; every bootstrap starts from a copy of it.
    for (int index = 0; index < 2; ++index) {
        BenchAccount &bench = w.accounts[index];
        bench.privateConversations = index == 0 ? privateConversations : 0;
        const AuthenticatedClientSession account = TestAsync::run(
            w.auth->createAccountAuthenticated(QStringLiteral("Bench %1").arg(index), std::nullopt, endpoint));
        bench.session = account.session;
        bench.templateRoot = w.workDir.filePath(QStringLiteral("template-%1").arg(index));
        {
            LocalDatabase database(0);
            TestAsync::run(database.open(QStringLiteral("key"), bench.templateRoot));
            E2eService e2e(database, SecureRandom::instance());
            TalvoE2eServerPort port(account.initialClient);
            TestAsync::run(e2e.ensureDeviceBootstrap(port, bench.session));
            TestAsync::run(database.close());
        }
        TestAsync::run(account.initialClient->close());
        const QByteArray seeded = w.server.ask("seed " + bench.session.uin.toLatin1() + ' ' + bench.session.deviceId.toLatin1()
                                        + ' ' + QByteArray::number(bench.privateConversations));
        if (seeded != "seeded") {
            std::cerr << "the chat server could not seed" << std::endl;
            return 1;
        }
    }
    // The process's first chat service: resident memory before it existed and after its bootstrap.
    w.rssBeforeKiB = residentKiB();
    {
        BenchDevice device(w.accounts[0]);
        device.bootstrap();
        w.rssAfterKiB = residentKiB();
        w.firstBootstrapComplete = device.hasEverything();
    }
    for (BenchAccount &account : w.accounts) {
        recordBootstrapFrames(account);
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    return 0;
}
