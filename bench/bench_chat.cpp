// A chat service's cold bootstrap of a busy account (200 conversations: 120 groups, 30 channels and
// 50 private ones whose newest message is encrypted for this device; 20,000 messages on the
// server), from initialize() until the roster and every newest message are stored, beside the same
// request frames sent one at a time on a bare protocol client; and the process's resident memory
// after that bootstrap beside before the service existed. The server runs in a child process (this
// program started with --serve-chat), so that neither its time nor its memory counts as the client's.

#include "account/AuthService.h"
#include "chat/ChatCore.h"
#include "chat/ChatService.h"
#include "crypto/SecureRandom.h"
#include "db/LocalDatabase.h"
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
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <cstdio>
#include <iostream>

#include <unistd.h>

using devserver::DevServer;
using devserver::ServerConversation;

namespace {

const QString serveFlag = QStringLiteral("--serve-chat");
constexpr int groups = 120;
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
void seed(DevServer &server, qint64 uin, const QString &deviceId)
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
    for (int p = 0; p < privateConversations; ++p) {
        const AuthenticatedClientSession peer = TestAsync::run(
            auth.createAccountAuthenticated(QStringLiteral("Peer %1").arg(p), std::nullopt, server.endpoint()));
        const qint64 peerUin = peer.session.uin.toLongLong();
        if (p == 0) {
            firstPeer = peerUin;
            firstPeerDevice = peer.session.deviceId;
        }
        {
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

int serveChat(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    DevServer server;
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
            if (command.first() == "seed") {
                input.setEnabled(false);
                seed(server, command.value(1).toLongLong(), QString::fromLatin1(command.value(2)));
                input.setEnabled(true);
                std::printf("seeded\n");
                std::fflush(stdout);
            } else if (command.first() == "frames") {
                printFrames(server, command.value(1).toLongLong());
            }
        }
    });
    return app.exec();
}

// ---- the client's side ----

struct World
{
    QTemporaryDir workDir;
    QProcess server;
    std::optional<AuthService> auth;
    AccountSession account;
    QString templateRoot;
    QList<ProtocolFrame> bootstrapFrames;
    // Resident memory before the first chat service existed, and after its bootstrap.
    qint64 rssBeforeKiB = 0;
    qint64 rssAfterKiB = 0;
    bool firstBootstrapComplete = false;

    QByteArray ask(const QByteArray &command)
    {
        server.write(command + '\n');
        QByteArray reply;
        while (!reply.endsWith('\n')) {
            if (!server.waitForReadyRead(600'000)) {
                throw std::runtime_error("the chat server did not answer");
            }
            reply += server.readLine();
        }
        return reply.trimmed();
    }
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
    BenchDevice()
    {
        const QString data = _dir.filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        QFile::copy(LocalDatabase::databasePath(world->templateRoot), LocalDatabase::databasePath(data));
        TestAsync::run(_database.open(QStringLiteral("key"), data));
        const AuthenticatedClientSession signedIn = TestAsync::run(world->auth->connectAuthenticated(world->account));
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

    void bootstrap()
    {
        TestAsync::run(chat->initialize());
        runEventsUntil([this] { return !chat->core().sync->isBootstrapRunning(); });
    }

    // Whether every conversation holds its newest message, the private ones decrypted.
    bool hasEverything()
    {
        const QList<LocalConversation> stored = TestAsync::run(_store->getConversations());
        if (stored.size() != groups + channels + privateConversations) {
            return false;
        }
        int secrets = 0;
        for (const LocalConversation &conversation : stored) {
            const QList<LocalMessage> newest =
                TestAsync::run(_store->getMessages(conversation.conversationId(), 1, std::nullopt, world->account.uin));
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
        return secrets == privateConversations;
    }

    std::unique_ptr<ChatService> chat;

private:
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
    for (auto _ : state) {
        state.PauseTiming();
        {
            BenchDevice device;
            state.ResumeTiming();
            device.bootstrap();
            state.PauseTiming();
            if (!device.hasEverything()) {
                state.SkipWithError("the bootstrap did not store every newest message");
            }
        }
        state.ResumeTiming();
    }
    state.counters["requests"] = double(world->bootstrapFrames.size());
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
    for (auto _ : state) {
        state.PauseTiming();
        const AuthenticatedClientSession signedIn = TestAsync::run(world->auth->connectAuthenticated(world->account));
        state.ResumeTiming();
        TestAsync::run(replay(signedIn.initialClient, world->bootstrapFrames));
        state.PauseTiming();
        TestAsync::run(signedIn.initialClient->close());
        state.ResumeTiming();
    }
    state.counters["requests"] = double(world->bootstrapFrames.size());
}

// The first chat service of the process: its resident memory, and the frames of its bootstrap as
// the server received them.
void measureFirstBootstrap()
{
    world->rssBeforeKiB = residentKiB();
    BenchDevice device;
    device.bootstrap();
    world->rssAfterKiB = residentKiB();
    world->firstBootstrapComplete = device.hasEverything();
    world->server.write("frames " + world->account.uin.toLatin1() + '\n');
    QList<ProtocolFrame> frames;
    for (;;) {
        while (!world->server.canReadLine()) {
            world->server.waitForReadyRead(60'000);
        }
        const QByteArray line = world->server.readLine().trimmed();
        if (line == "end") {
            world->bootstrapFrames = frames;
            return;
        }
        const QList<QByteArray> parts = line.split(' ');
        frames.append(ProtocolFrame{quint8(parts.value(0).toUInt()), 0, QByteArray::fromHex(parts.value(1))});
    }
}

} // namespace

BENCHMARK(BM_ProcessRss_AfterColdBootstrap)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColdBootstrap_ChatService)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColdBootstrap_BareClientSameFrames)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == serveFlag) {
        return serveChat(argc, argv);
    }
    QCoreApplication app(argc, argv);
    World w;
    world = &w;
    qputenv("TALVO_PROFILE_ROOT", w.workDir.filePath(QStringLiteral("profile")).toUtf8());
    w.server.setProgram(QCoreApplication::applicationFilePath());
    w.server.setArguments({serveFlag});
    w.server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    w.server.start();
    if (!w.server.waitForReadyRead(60'000)) {
        std::cerr << "the chat server did not start" << std::endl;
        return 1;
    }
    const TalvoServerConfig endpoint{QStringLiteral("127.0.0.1"), int(w.server.readLine().trimmed().toUInt())};
    w.auth.emplace(TestTls::clientConfiguration());

    // The account and this device's identity, published; every bootstrap starts from a copy of it.
    const AuthenticatedClientSession account =
        TestAsync::run(w.auth->createAccountAuthenticated(QStringLiteral("Bench"), std::nullopt, endpoint));
    w.account = account.session;
    w.templateRoot = w.workDir.filePath(QStringLiteral("template"));
    {
        LocalDatabase database(0);
        TestAsync::run(database.open(QStringLiteral("key"), w.templateRoot));
        E2eService e2e(database, SecureRandom::instance());
        TalvoE2eServerPort port(account.initialClient);
        TestAsync::run(e2e.ensureDeviceBootstrap(port, w.account));
        TestAsync::run(database.close());
    }
    TestAsync::run(account.initialClient->close());
    if (w.ask("seed " + w.account.uin.toLatin1() + ' ' + w.account.deviceId.toLatin1()) != "seeded") {
        std::cerr << "the chat server could not seed" << std::endl;
        return 1;
    }
    measureFirstBootstrap();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    w.server.closeWriteChannel();
    w.server.waitForFinished();
    return 0;
}
