#include "crypto/AesGcm.h"
#include "crypto/SecureRandom.h"
#include "e2e/E2eConversationTargets.h"
#include "e2e/E2eMediaBlob.h"
#include "e2e/E2eRatchet.h"
#include "e2e/E2eSessionAgreement.h"
#include "e2e/E2eSessionHeader.h"
#include "db/SqliteDatabase.h"
#include "support/E2eServiceDevice.h"
#include "support/E2eTestDevice.h"
#include "support/FakeE2eDirectory.h"
#include "support/FakeE2eServerPort.h"
#include "support/TestAsync.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const QString aliceDevice = QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000a");
const QString bobDevice = QStringLiteral("bbbbbbbb-0000-4000-8000-00000000000b");
constexpr qint64 conversation = 42;
const QByteArray privateMessage(200, 'm');

// Alice and Bob after one message each way and a reply, so both sit on ratcheted chains with no
// step pending: the steady state of a conversation.
struct Conversation
{
    E2eTestDevice alice{aliceDevice, "1", "alice"};
    E2eTestDevice bob{bobDevice, "2", "bob"};

    Conversation()
    {
        alice.openSessionWith(bob);
        bob.receive(alice, conversation, alice.send(bobDevice, conversation, "hello"));
        alice.receive(bob, conversation, bob.send(aliceDevice, conversation, "hi"));
        bob.receive(alice, conversation, alice.send(bobDevice, conversation, "again"));
    }
};

void encryptPrivateMessage(benchmark::State &state)
{
    Conversation c;
    const StoredRatchetSession session = *c.alice.session(bobDevice);
    for (auto _ : state) {
        OutboundEncryption out = E2eRatchet::encryptForTarget(session, c.alice.identity(), conversation, privateMessage,
                                                              SecureRandom::instance(), E2eTestDevice::now());
        benchmark::DoNotOptimize(out.target.ciphertext.data());
    }
}
BENCHMARK(encryptPrivateMessage);

void decryptPrivateMessage(benchmark::State &state)
{
    Conversation c;
    const EncryptedPmTarget copy = c.alice.send(bobDevice, conversation, privateMessage);
    const StoredRatchetSession session = *c.bob.session(aliceDevice);
    for (auto _ : state) {
        RatchetDecryption result = E2eRatchet::decrypt(copy.ciphertext, conversation, session, aliceDevice, false,
                                                       copy.sessionHeader, {}, E2eTestDevice::now());
        benchmark::DoNotOptimize(result.plaintext.data());
    }
}
BENCHMARK(decryptPrivateMessage);

// Both halves: the opener verifies the bundle and derives its session, the receiver parses the
// header and derives the matching one.
void sessionAgreement(benchmark::State &state)
{
    const E2eTestDevice alice(aliceDevice, "1", "alice");
    const E2eTestDevice bob(bobDevice, "2", "bob");
    const FetchedPrekeyBundle bundle = bob.bundle(true);
    const std::optional<LocalOneTimePrekey> prekey = bob.oneTimePrekey(1);
    for (auto _ : state) {
        if (!E2eSessionAgreement::verifyBundle(bundle))
            state.SkipWithError("bundle did not verify");
        const StoredRatchetSession opener = E2eSessionAgreement::createInitiatorRatchetSession(
            bundle, alice.identity(), "2", SecureRandom::instance(), E2eTestDevice::now());
        const E2eSessionHeader header = E2eSessionHeader::parse(E2eSessionHeader::build(alice.identity(), opener));
        const StoredRatchetSession receiver = E2eSessionAgreement::buildInboundSessionFromHeader(
            header, bob.identity(), aliceDevice, "1", prekey, E2eTestDevice::now());
        benchmark::DoNotOptimize(receiver.rootKey.data());
    }
}
BENCHMARK(sessionAgreement);

// One private message for ten devices with established sessions: choose the targets, encrypt
// once per device.
void fanOutToTenDevices(benchmark::State &state)
{
    E2eTestDevice alice(aliceDevice, "1", "alice");
    QList<StoredRatchetSession> peerSessions;
    std::vector<std::unique_ptr<E2eTestDevice>> peers;
    for (int i = 0; i < 10; ++i) {
        const QString id = QStringLiteral("bbbbbbbb-0000-4000-8000-0000000000%1").arg(i, 2, 10, QLatin1Char('0'));
        peers.push_back(std::make_unique<E2eTestDevice>(id, "2", "peer" + QByteArray::number(i)));
        alice.openSessionWith(*peers.back());
        peerSessions.append(*alice.session(id));
    }
    for (auto _ : state) {
        const QList<StoredRatchetSession> targets = E2eConversationTargets::collect({}, peerSessions, false, aliceDevice);
        for (const StoredRatchetSession &target : targets) {
            OutboundEncryption out = E2eRatchet::encryptForTarget(target, alice.identity(), conversation, privateMessage,
                                                                  SecureRandom::instance(), E2eTestDevice::now());
            benchmark::DoNotOptimize(out.target.ciphertext.data());
        }
    }
}
BENCHMARK(fanOutToTenDevices);

// As the sending path does it: the file is read straight into a frame (here a copy, untimed, stands
// for that read) and sealed where it lies, so the media has one buffer and no page of it is new to
// the seal.
void mediaBlobEncrypt32MiB(benchmark::State &state)
{
    const QByteArray media(32 << 20, '\x5a');
    QByteArray frame = E2eMediaBlob::frame(media.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(frame.data() + E2eMediaBlob::plainOffset, media.constData(), std::size_t(media.size()));
        state.ResumeTiming();
        EncryptedMediaBlob blob = E2eMediaBlob::seal(std::move(frame), SecureRandom::instance());
        benchmark::DoNotOptimize(blob.blob.data());
        frame = std::move(blob.blob);
    }
    state.SetBytesProcessed(state.iterations() * media.size());
}
BENCHMARK(mediaBlobEncrypt32MiB)->Unit(benchmark::kMillisecond);

// As the receiving path does it: the downloaded blob's bytes (a copy made untimed stands for the
// file's read) are handed over and opened where they lie.
void mediaBlobDecrypt32MiB(benchmark::State &state)
{
    const QByteArray media(32 << 20, '\x5a');
    const EncryptedMediaBlob sealed = E2eMediaBlob::encrypt(media, SecureRandom::instance());
    QByteArray plain;
    for (auto _ : state) {
        state.PauseTiming();
        plain = QByteArray();
        QByteArray read(sealed.blob.constData(), sealed.blob.size());
        state.ResumeTiming();
        plain = E2eMediaBlob::decrypt(std::move(read), sealed.key);
        benchmark::DoNotOptimize(plain.data());
    }
    if (plain != media) {
        state.SkipWithError("the blob did not open to its media");
    }
    state.SetBytesProcessed(state.iterations() * media.size());
}
BENCHMARK(mediaBlobDecrypt32MiB)->Unit(benchmark::kMillisecond);

// The cipher alone, writing into memory that is already mapped: what remains of the blob's cost
// once fresh pages are out of the picture, and the figure to set beside `openssl speed`.
void aesGcmSeal32MiBIntoMappedBuffer(benchmark::State &state)
{
    const QByteArray media(32 << 20, '\x5a');
    QByteArray out(media.size() + AesGcm::tagSize, '\0');
    const SecretBytes key = SecureRandom::instance().secret(AesGcm::keySize);
    const QByteArray nonce = SecureRandom::instance().bytes(AesGcm::nonceSize);
    for (auto _ : state) {
        AesGcm::encryptInto(key, nonce, media, E2eMediaBlob::associatedData, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * media.size());
}
BENCHMARK(aesGcmSeal32MiBIntoMappedBuffer)->Unit(benchmark::kMillisecond);

// ---- through the service: the same work with every session on a profile database on disk ----

const QString aliceUin = QStringLiteral("1");
const QString bobUin = QStringLiteral("2");
const QString myUin = QStringLiteral("9");

QString numberedDevice(char prefix, int number)
{
    return QStringLiteral("%1-0000-4000-8000-%2")
        .arg(QString(8, QLatin1Char(prefix)))
        .arg(number, 12, 10, QLatin1Char('0'));
}

// Devices of several accounts, each with its own database, meeting at one in-memory server.
struct ServiceWorld
{
    FakeE2eDirectory directory;

    std::unique_ptr<E2eServiceDevice> add(const QString &uin, const QString &deviceId)
    {
        AccountSession session;
        session.uin = uin;
        session.deviceId = deviceId;
        directory.listDevice(uin.toLongLong(), deviceId);
        auto device =
            std::make_unique<E2eServiceDevice>(session, std::make_unique<FakeE2eServerPort>(directory, deviceId));
        device->bootstrap();
        return device;
    }
};

quint64 jobsOf(E2eServiceDevice &device)
{
    return device.database().db()->jobsPosted();
}

QCoro::Task<> receiveAll(E2eServiceDevice &receiver, const E2eServiceDevice &sender, QList<EncryptedPmTarget> copies)
{
    for (const EncryptedPmTarget &copy : copies) {
        const DecryptedPmPayload payload = co_await receiver.receive(sender, conversation, copy);
        benchmark::DoNotOptimize(payload.text);
    }
}

// Messages of an established session arriving one after another, as a peer pushing a backlog:
// each one read, decrypted and its session saved before the next.
void decryptThroughService(benchmark::State &state)
{
    constexpr int batch = 250;
    ServiceWorld world;
    const auto alice = world.add(aliceUin, aliceDevice);
    const auto bob = world.add(bobUin, bobDevice);
    const QString text = QString::fromLatin1(privateMessage);
    bob->receiveText(*alice, conversation, copyFor(alice->sendText(conversation, bobUin, "hello"), bobDevice));
    alice->receiveText(*bob, conversation, copyFor(bob->sendText(conversation, aliceUin, "hi"), aliceDevice));
    quint64 jobs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QList<EncryptedPmTarget> copies;
        for (int i = 0; i < batch; ++i) {
            copies.append(copyFor(alice->sendText(conversation, bobUin, text), bobDevice));
        }
        const quint64 before = jobsOf(*bob);
        state.ResumeTiming();
        TestAsync::run(receiveAll(*bob, *alice, copies));
        jobs += jobsOf(*bob) - before;
    }
    state.SetItemsProcessed(state.iterations() * batch);
    state.counters["db_jobs_per_message"] = double(jobs) / double(state.iterations() * batch);
}
BENCHMARK(decryptThroughService)->Unit(benchmark::kMillisecond);

// One private message to a peer with N devices on established sessions: the session checks,
// then one copy per device, each session saved.
void encryptThroughService(benchmark::State &state)
{
    ServiceWorld world;
    const auto alice = world.add(aliceUin, aliceDevice);
    std::vector<std::unique_ptr<E2eServiceDevice>> peers;
    for (int i = 0; i < state.range(0); ++i) {
        peers.push_back(world.add(bobUin, numberedDevice('b', i)));
    }
    const QString text = QString::fromLatin1(privateMessage);
    alice->sendText(conversation, bobUin, text);
    const quint64 before = jobsOf(*alice);
    for (auto _ : state) {
        const QList<EncryptedPmTarget> copies = alice->sendText(conversation, bobUin, text);
        benchmark::DoNotOptimize(copies.constData());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["db_jobs_per_message"] = double(jobsOf(*alice) - before) / double(state.iterations());
}
BENCHMARK(encryptThroughService)->Arg(1)->Arg(4)->Arg(10)->Unit(benchmark::kMicrosecond);

QCoro::Task<> openPrivateConversations(E2eServiceDevice &me,
                                       const std::vector<std::unique_ptr<E2eServiceDevice>> &peers,
                                       QList<EncryptedPmTarget> newest)
{
    for (std::size_t p = 0; p < peers.size(); ++p) {
        E2eServiceDevice &peer = *peers[p];
        co_await me.service().ensureUserRatchetSessions(me.port(), true, me.session(), me.uin());
        co_await me.service().ensurePeerRatchetSessions(me.port(), peer.uin(), me.session());
        const DecryptedPmPayload payload = co_await me.receive(peer, conversation, newest[qsizetype(p)]);
        benchmark::DoNotOptimize(payload.text);
        const ConversationSecuritySnapshot security =
            co_await me.service().buildConversationSecurity(peer.uin(), std::nullopt, me.session());
        benchmark::DoNotOptimize(security.available);
    }
}

// What a fresh device does for each private conversation when it first syncs: sessions with its
// own devices and the peer's (the peer opened one already), the newest message from the peer
// (which replaces the session this device just opened) and the conversation's safety number.
void firstSyncOfPrivateConversations(benchmark::State &state)
{
    const int conversations = int(state.range(0));
    ServiceWorld world;
    std::vector<std::unique_ptr<E2eServiceDevice>> peers;
    for (int p = 0; p < conversations; ++p) {
        peers.push_back(world.add(QString::number(100 + p), numberedDevice('c', p)));
    }
    std::unique_ptr<E2eServiceDevice> me;
    quint64 jobs = 0;
    int generation = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (me) {
            world.directory.unlistDevice(myUin.toLongLong(), me->deviceId());
        }
        me.reset();
        me = world.add(myUin, numberedDevice('d', ++generation));
        QList<EncryptedPmTarget> newest;
        for (const auto &peer : peers) {
            newest.append(copyFor(peer->sendText(conversation, myUin, "secret"), me->deviceId()));
        }
        const quint64 before = jobsOf(*me);
        state.ResumeTiming();
        TestAsync::run(openPrivateConversations(*me, peers, newest));
        jobs += jobsOf(*me) - before;
    }
    state.SetItemsProcessed(state.iterations() * conversations);
    state.counters["db_jobs_per_conversation"] = double(jobs) / double(state.iterations() * conversations);
}
BENCHMARK(firstSyncOfPrivateConversations)->Arg(20)->Unit(benchmark::kMillisecond);

// The console's table (in colour on a terminal only), then each media blob's throughput as a share
// of the bare cipher's sealing into a mapped buffer measured in the same run: the figure the blob
// path is held to. With repetitions, the medians are set side by side.
class BlobRatioReporter : public benchmark::ConsoleReporter
{
public:
    BlobRatioReporter() : benchmark::ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (run.error_occurred || rate == run.counters.end()) {
                continue;
            }
            if (run.run_type == Run::RT_Iteration && !_medians.count(run.run_name.function_name)) {
                _rates[run.run_name.function_name] = rate->second.value;
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                _medians.insert(run.run_name.function_name);
                _rates[run.run_name.function_name] = rate->second.value;
            }
        }
    }

    void Finalize() override
    {
        benchmark::ConsoleReporter::Finalize();
        const auto cipher = _rates.find("aesGcmSeal32MiBIntoMappedBuffer");
        if (cipher == _rates.end() || cipher->second <= 0) {
            return;
        }
        for (const char *blob : {"mediaBlobEncrypt32MiB", "mediaBlobDecrypt32MiB"}) {
            if (const auto found = _rates.find(blob); found != _rates.end()) {
                std::printf("%s / aesGcmSeal32MiBIntoMappedBuffer: %.2f\n", blob, found->second / cipher->second);
            }
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> _rates;
    std::set<std::string> _medians;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BlobRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
