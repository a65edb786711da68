#include "crypto/AesGcm.h"
#include "crypto/SecureRandom.h"
#include "e2e/E2eConversationTargets.h"
#include "e2e/E2eMediaBlob.h"
#include "e2e/E2eRatchet.h"
#include "e2e/E2eSessionAgreement.h"
#include "e2e/E2eSessionHeader.h"
#include "support/E2eTestDevice.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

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

void mediaBlobEncrypt32MiB(benchmark::State &state)
{
    const QByteArray media(32 << 20, '\x5a');
    for (auto _ : state) {
        EncryptedMediaBlob blob = E2eMediaBlob::encrypt(media, SecureRandom::instance());
        benchmark::DoNotOptimize(blob.blob.data());
    }
    state.SetBytesProcessed(state.iterations() * media.size());
}
BENCHMARK(mediaBlobEncrypt32MiB)->Unit(benchmark::kMillisecond);

void mediaBlobDecrypt32MiB(benchmark::State &state)
{
    const QByteArray media(32 << 20, '\x5a');
    const EncryptedMediaBlob blob = E2eMediaBlob::encrypt(media, SecureRandom::instance());
    for (auto _ : state) {
        QByteArray plain = E2eMediaBlob::decrypt(blob.blob, blob.key);
        benchmark::DoNotOptimize(plain.data());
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

} // namespace

BENCHMARK_MAIN();
