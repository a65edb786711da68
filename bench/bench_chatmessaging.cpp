// Messages through the chat service against the development server, which runs in a child process
// (this program started with --serve-messaging) so that its work does not count as the client's.
//
// Ingest: 10,000 private messages that a peer's test device encrypted for the chat service's
// device, in a conversation the device knows, pushed by the server all at once, until every one is decrypted, stored and acknowledged
// (the acknowledgement goes out only after the store); beside MessageStore::storeHistoryPage storing
// the same messages as server history pages of 50.
//
// Send to delivered: sendMessage on one account's chat service until the other account's chat
// service has stored and announced the message, 500 times, in a private conversation (each account
// has a second device, so three encrypted copies go out) and in a group; median and p99 beside the
// round trip of one request on a bare protocol client.

#include "BenchServerProcess.h"
#include "account/AuthService.h"
#include "chat/ChatCore.h"
#include "chat/ChatService.h"
#include "db/LocalDatabase.h"
#include "db/MessageStore.h"
#include "e2e/TalvoE2eServerPort.h"
#include "protocol/ContactRequests.h"
#include "protocol/FrameType.h"
#include "protocol/RequestType.h"
#include "server/DevServer.h"
#include "server/PushEncoder.h"
#include "support/E2eServiceDevice.h"
#include "support/TestAsync.h"
#include "support/TestStore.h"
#include "support/TestTls.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <iostream>


using devserver::DevServer;
using devserver::ServerConversation;

namespace {

const QString serveFlag = QStringLiteral("--serve-messaging");
constexpr int ingestMessages = 10'000;
constexpr int insertPage = 50;
constexpr int sends = 500;

// ---- the server's side (child process) ----

// The messages of one peer, encrypted for one device and already in the server's log, waiting to
// be pushed.
struct PreparedPushes
{
    qint64 receiverUin = 0;
    QString receiverDevice;
    QList<QByteArray> frames;
};

// A new peer account whose test device opens a session with the receiver's device and encrypts
// `count` texts for it; each becomes a stored message of their private conversation.
PreparedPushes prepareIngest(DevServer &server, qint64 uin, const QString &deviceId, int count)
{
    const AuthService auth(TestTls::clientConfiguration());
    const AuthenticatedClientSession peer =
        TestAsync::run(auth.createAccountAuthenticated(QStringLiteral("Sender"), std::nullopt, server.endpoint()));
    const qint64 peerUin = peer.session.uin.toLongLong();
    E2eServiceDevice device(peer.session, std::make_unique<TalvoE2eServerPort>(peer.initialClient));
    device.bootstrap();
    const ServerConversation &conversation = server.store().conversations().privateConversation(uin, peerUin);
    PreparedPushes prepared{uin, deviceId, {}};
    for (int i = 0; i < count; ++i) {
        const QList<EncryptedPmTarget> copies =
            device.sendText(conversation.id, QString::number(uin), QStringLiteral("message %1").arg(i));
        IncomingMessage message;
        message.senderUin = peerUin;
        message.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + i);
        auto &stored = server.store().messages().append(conversation.id, {peerUin, peer.session.deviceId}, message,
                                                        std::nullopt);
        for (const EncryptedPmTarget &copy : copies) {
            if (copy.targetDeviceId == deviceId) {
                stored.copies.insert(copy.targetDeviceId, {copy.ciphertext, copy.sessionHeader});
            }
        }
        IncomingMessage pushed = stored.viewFor(deviceId);
        pushed.conversationType = conversation.type;
        prepared.frames.append(devserver::PushEncoder::newMessage(pushed));
    }
    TestAsync::run(peer.initialClient->close());
    return prepared;
}

devserver::ServerConnection *connectionOf(DevServer &server, qint64 uin, const QString &deviceId)
{
    for (devserver::ServerConnection *connection : server.connectionsOf(uin)) {
        if (connection->identity() && connection->identity()->deviceId == deviceId) {
            return connection;
        }
    }
    return nullptr;
}

void answer(const QByteArray &line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// The prepared pushes of the last "prepare", which "push" sends.
PreparedPushes prepared;

void serveMessagingCommand(DevServer &server, const QList<QByteArray> &command)
{
    const QByteArray &verb = command.first();
    if (verb == "prepare") {
        prepared = prepareIngest(server, command.value(1).toLongLong(), QString::fromLatin1(command.value(2)),
                                 command.value(3).toInt());
        answer("prepared");
    } else if (verb == "push") {
        // As fast as the server can: every frame written before the loop runs again.
        devserver::ServerConnection *connection = connectionOf(server, prepared.receiverUin, prepared.receiverDevice);
        for (const QByteArray &frame : std::as_const(prepared.frames)) {
            if (connection) {
                connection->sendFrame(FrameType::newMessage, frame);
            }
        }
        answer(connection ? "pushed" : "no connection");
    } else if (verb == "acks") {
        devserver::ServerConnection *connection =
            connectionOf(server, command.value(1).toLongLong(), QString::fromLatin1(command.value(2)));
        answer(QByteArray::number(connection ? connection->frameCount(RequestType::messageAck) : -1));
    } else if (verb == "group") {
        const ServerConversation &group =
            server.store().conversations().createGroup(ServerConversation::group, QStringLiteral("Bench group"),
                                                       command.value(1).toLongLong(), {command.value(2).toLongLong()});
        answer(QByteArray::number(group.id));
    }
}

// ---- the client's side ----

struct World
{
    QTemporaryDir workDir;
    BenchServerProcess server;
    std::optional<AuthService> auth;

    QByteArray ask(const QByteArray &command) { return server.ask(command); }

    AuthenticatedClientSession createAccount(const QString &label)
    {
        return TestAsync::run(auth->createAccountAuthenticated(label, std::nullopt, server.endpoint()));
    }

    AuthenticatedClientSession linkDevice(const AccountSession &approver, const QString &label)
    {
        const PendingDeviceLink link = TestAsync::run(auth->requestDeviceLink(label, server.endpoint()));
        TestAsync::run(auth->approveLinkCode(approver, link.linkCode));
        return TestAsync::run(auth->completeDeviceLinkAuthenticated(link));
    }
};

World *world = nullptr;

QCoro::Task<> nothing()
{
    co_return;
}

void runEventsUntil(const std::function<bool()> &done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// A signed-in chat service with a database of its own, started and through its first sync.
class BenchChatDevice
{
public:
    explicit BenchChatDevice(const AuthenticatedClientSession &signedIn) : _session(signedIn.session)
    {
        const QString data = _dir.filePath(QStringLiteral("data"));
        TestAsync::run(_database.open(QStringLiteral("key"), data));
        ChatDependencies dependencies;
        dependencies.roots = ProfileRoots(data, _dir.filePath(QStringLiteral("temp")));
        const AuthService *auth = &*world->auth;
        chat = std::make_unique<ChatService>(
            signedIn.initialClient, [](std::optional<TalvoProtocolException>) { return nothing(); },
            [](AccountSession) { return nothing(); },
            [auth](AccountSession session, AuthService::SessionRefreshed refreshed) {
                return auth->connectAuthenticated(std::move(session), std::move(refreshed));
            },
            signedIn.session, store, dependencies);
        TestAsync::run(chat->initialize());
        runEventsUntil([this] { return !chat->core().sync->isBootstrapRunning(); });
    }

    ~BenchChatDevice()
    {
        TestAsync::run(chat->dispose());
        chat.reset();
        TestAsync::run(_database.close());
    }

    const AccountSession &session() const { return _session; }

    std::optional<QString> newestText(qint64 conversationId)
    {
        const QList<LocalMessage> newest = TestAsync::run(store->getMessages(conversationId, 1, std::nullopt, _session.uin));
        return newest.isEmpty() ? std::nullopt : newest.first().textContent();
    }

private:
    AccountSession _session;
    QTemporaryDir _dir;
    LocalDatabase _database{0};

public:
    std::shared_ptr<MessageStore> store = std::make_shared<MessageStore>(_database);
    std::unique_ptr<ChatService> chat;
};

// A device that only publishes its keys and then goes offline; copies for it wait on the server.
void publishKeysOf(const AuthenticatedClientSession &signedIn)
{
    E2eServiceDevice device(signedIn.session, std::make_unique<TalvoE2eServerPort>(signedIn.initialClient));
    device.bootstrap();
    TestAsync::run(signedIn.initialClient->close());
}

double percentile(QList<qint64> micros, double share)
{
    std::sort(micros.begin(), micros.end());
    const qsizetype index = std::min(micros.size() - 1, qsizetype(share * double(micros.size())));
    return double(micros.at(index)) / 1000.0;
}

void BM_Ingest_PushedEncryptedMessages(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        BenchChatDevice device(world->createAccount(QStringLiteral("Ingest")));
        const QByteArray uin = device.session().uin.toLatin1();
        const QByteArray deviceId = device.session().deviceId.toLatin1();
        if (world->ask("prepare " + uin + ' ' + deviceId + ' ' + QByteArray::number(ingestMessages)) != "prepared") {
            state.SkipWithError("the server could not prepare the messages");
            return;
        }
        // The conversation is known to the device, as it is in the common case of a busy one.
        TestAsync::run(device.chat->syncConversationRoster());
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        if (world->ask("push " + uin + ' ' + deviceId) != "pushed") {
            state.SkipWithError("the device had no connection");
            return;
        }
        // Acknowledged means stored: the device acknowledges only what it stored.
        int acknowledged = 0;
        QElapsedTimer poll;
        poll.start();
        while (acknowledged < ingestMessages) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (poll.elapsed() >= 10) {
                acknowledged = world->ask("acks " + uin + ' ' + deviceId).toInt();
                poll.restart();
            }
        }
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        state.counters["ingest_msgs_per_s"] = double(ingestMessages) / seconds;

        // The same messages stored again in pages of 50 on a fresh database.
        const QList<LocalConversation> conversations = TestAsync::run(device.store->getConversations());
        const qint64 conversationId = conversations.first().conversationId();
        const QList<LocalMessage> stored =
            TestAsync::run(device.store->getMessages(conversationId, ingestMessages + 1, std::nullopt, device.session().uin));
        if (stored.size() != ingestMessages) {
            state.SkipWithError("not every message was stored");
            return;
        }
        QTemporaryDir dir;
        LocalDatabase database(0);
        TestAsync::run(database.open(QStringLiteral("key"), dir.path()));
        MessageStore baseline(database);
        TestAsync::run(baseline.upsertConversation(conversationId, std::nullopt, LocalConversation::typePrivate, {}));
        QElapsedTimer insertClock;
        insertClock.start();
        for (qsizetype at = 0; at < stored.size(); at += insertPage) {
            QList<LocalStoredMessageInsert> page;
            for (const LocalMessage &message : stored.mid(at, insertPage)) {
                page.append(LocalStoredMessageInsert({message, QList<StoredReactionEntry>()}));
            }
            TestAsync::run(baseline.storeHistoryPage(TestStore::historyPage(page), device.session().uin));
        }
        state.counters["storeHistoryPage_msgs_per_s"] =
            double(ingestMessages) / (double(insertClock.nsecsElapsed()) / 1e9);
        TestAsync::run(database.close());
        state.ResumeTiming();
    }
}

// Median and p99 of sendMessage until the peer's chat service stored and announced the message.
void sendToDelivered(benchmark::State &state, BenchChatDevice &sender, BenchChatDevice &receiver, qint64 conversationId)
{
    bool announced = false;
    const Subscription heard = receiver.chat->onMessagesChanged().listen([&](const qint64 &id) {
        announced = announced || id == conversationId;
    });
    QList<qint64> micros;
    for (int i = -1; i < sends; ++i) { // the first one warms up
        const QString text = QStringLiteral("send %1").arg(i);
        announced = false;
        QElapsedTimer clock;
        clock.start();
        TestAsync::run(sender.chat->sendMessage(conversationId, text));
        runEventsUntil([&] {
            if (!announced) {
                return false;
            }
            announced = false;
            return receiver.newestText(conversationId) == text;
        });
        if (i >= 0) {
            micros.append(clock.nsecsElapsed() / 1000);
        }
    }
    state.counters["median_ms"] = percentile(micros, 0.5);
    state.counters["p99_ms"] = percentile(micros, 0.99);
}

struct SendWorld
{
    AuthenticatedClientSession a2;
    std::unique_ptr<BenchChatDevice> a1;
    std::unique_ptr<BenchChatDevice> b1;
    qint64 pm = 0;
    qint64 group = 0;
};

SendWorld *sendWorld = nullptr;

void BM_SendToDelivered_Private(benchmark::State &state)
{
    for (auto _ : state) {
        sendToDelivered(state, *sendWorld->a1, *sendWorld->b1, sendWorld->pm);
    }
}

void BM_SendToDelivered_Group(benchmark::State &state)
{
    for (auto _ : state) {
        sendToDelivered(state, *sendWorld->a1, *sendWorld->b1, sendWorld->group);
    }
}

void BM_RoundTrip_BareClient(benchmark::State &state)
{
    const AuthenticatedClientSession signedIn = TestAsync::run(world->auth->connectAuthenticated(sendWorld->a2.session));
    const qint64 uin = sendWorld->a2.session.uin.toLongLong();
    for (auto _ : state) {
        QList<qint64> micros;
        for (int i = -1; i < sends; ++i) {
            QElapsedTimer clock;
            clock.start();
            TestAsync::run(ContactRequests::lookupUser(*signedIn.initialClient, uin));
            if (i >= 0) {
                micros.append(clock.nsecsElapsed() / 1000);
            }
        }
        state.counters["median_ms"] = percentile(micros, 0.5);
        state.counters["p99_ms"] = percentile(micros, 0.99);
    }
    TestAsync::run(signedIn.initialClient->close());
}

} // namespace

BENCHMARK(BM_Ingest_PushedEncryptedMessages)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SendToDelivered_Private)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SendToDelivered_Group)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundTrip_BareClient)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == serveFlag) {
        return serveBenchCommands(argc, argv, serveMessagingCommand);
    }
    QCoreApplication app(argc, argv);
    World w;
    world = &w;
    qputenv("TALVO_PROFILE_ROOT", w.workDir.filePath(QStringLiteral("profile")).toUtf8());
    if (!w.server.start(serveFlag)) {
        std::cerr << "the messaging server did not start" << std::endl;
        return 1;
    }
    w.auth.emplace(TestTls::clientConfiguration());

    // Two accounts of two devices each: the first device of each a chat service, the second one
    // only with its keys published.
    SendWorld s;
    sendWorld = &s;
    {
        const AuthenticatedClientSession a1 = w.createAccount(QStringLiteral("A1"));
        s.a2 = w.linkDevice(a1.session, QStringLiteral("A2"));
        const AuthenticatedClientSession b1 = w.createAccount(QStringLiteral("B1"));
        const AuthenticatedClientSession b2 = w.linkDevice(b1.session, QStringLiteral("B2"));
        publishKeysOf(s.a2);
        publishKeysOf(b2);
        s.a1 = std::make_unique<BenchChatDevice>(a1);
        s.b1 = std::make_unique<BenchChatDevice>(b1);
    }
    s.pm = TestAsync::run(s.a1->chat->startPm(s.b1->session().uin.toLongLong())).conversationId;
    s.group = w.ask("group " + s.a1->session().uin.toLatin1() + ' ' + s.b1->session().uin.toLatin1()).toLongLong();
    TestAsync::run(s.a1->chat->syncConversationRoster());
    TestAsync::run(s.b1->chat->syncConversationRoster());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    s.a1.reset();
    s.b1.reset();
    return 0;
}
