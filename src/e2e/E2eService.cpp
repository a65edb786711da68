/*
 * Turns private message payloads into one encrypted copy per listed device, and received copies
 * back into payloads, keeping identity, prekeys and ratchet sessions in the key store. A send
 * first settles the local identity, then opens missing sessions from server bundles, and only then
 * locks the devices, encrypts and saves the advanced sessions. Receiving takes the sender device's
 * lock and runs a store step that reads and writes together. Work on sessions goes through the
 * per-device locks, and identity work through a lock per own device. Device ids and UINs are
 * brought to one spelling before they serve as keys.
 */
#include "e2e/E2eService.h"

#include "crypto/SecureRandom.h"
#include "crypto/X25519.h"
#include "db/LocalDatabase.h"
#include "e2e/E2eConversationSecurity.h"
#include "e2e/E2eConversationTargets.h"
#include "e2e/E2eIdentityGenerator.h"
#include "e2e/E2eInboundDecryption.h"
#include "e2e/E2eMediaBlob.h"
#include "e2e/E2ePmPayload.h"
#include "e2e/E2eRatchet.h"
#include "e2e/E2eSessionAgreement.h"
#include "e2e/OutboundEncryption.h"
#include "platform/Clock.h"
#include "platform/FormatException.h"
#include "platform/Log.h"
#include "platform/StateError.h"

#include <QCoroFuture>
#include <QFuture>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// UINs travel as numbers and are kept as their decimal text; one text per number keeps the
// session rows and the shared set-ups keyed consistently.
qint64 parseUin(const QString &text)
{
    // Surrounding blanks are allowed, but empty text, a minus sign, letters or a number beyond 64
    // bits leave ok false and end in the exception.
    bool ok = false;
    const qulonglong value = text.trimmed().toULongLong(&ok);
    if (!ok) {
        throw FormatException(QStringLiteral("Invalid UIN: %1").arg(text));
    }
    // The upper half of the unsigned range turns negative here: 18446744073709551615 becomes -1.
    // uinText casts back to unsigned, so such a number still yields its own text.
    return qint64(value);
}

// Parses and prints again, so " 00123 " and "123" both give "123". Throws FormatException for text
// that is no number, which callers pass on.
QString uinText(const QString &text)
{
    return QString::number(qulonglong(parseUin(text)));
}

// The one spelling of a device id for locks, session rows and comparisons: " AB1 " becomes "ab1".
// An id that skips this step would take a different lock and miss the stored session.
QString deviceKey(const QString &deviceId)
{
    return deviceId.trimmed().toLower();
}

// Keeps the order and any repeats; _lockDevices removes repeats itself before it waits for locks.
QStringList deviceKeys(const QStringList &deviceIds)
{
    QStringList keys;
    keys.reserve(deviceIds.size());
    for (const QString &id : deviceIds) {
        keys.append(deviceKey(id));
    }
    return keys;
}

// The match is exact, so listed must already hold ids in deviceKey form. The sessions keep their
// order, and an empty listing leaves none.
QList<StoredRatchetSession> listedOnly(const QList<StoredRatchetSession> &sessions, const QStringList &listed)
{
    const QSet<QString> devices(listed.cbegin(), listed.cend());
    QList<StoredRatchetSession> kept;
    for (const StoredRatchetSession &session : sessions) {
        if (devices.contains(session.peerDeviceId)) {
            kept.append(session);
        }
    }
    return kept;
}

// One thread of its own: a sync hands over dozens of agreements at once, and spreading them over
// every core of the shared pool cost more in hand-offs than it saved.
struct AgreementPool : QThreadPool
{
    AgreementPool() { setMaxThreadCount(1); }
};
// Created on first use and shared by all service instances in the process, so their agreements
// queue on the same single thread.
Q_GLOBAL_STATIC(AgreementPool, agreementPool)

// A bundle of another device would put that device's keys under this one's id.
bool isVerifiedBundleOf(const FetchedPrekeyBundle &bundle, const QString &deviceId)
{
    // Only the bundle's id is folded here; the caller passes deviceId already in deviceKey form.
    // The cheap id comparison comes first, so a bundle of another device never reaches the
    // signature check.
    return deviceKey(bundle.deviceId) == deviceId && E2eSessionAgreement::verifyBundle(bundle);
}

// A session this device keeps: one without a peer UIN is replaced by a new one.
bool keepsSession(const std::optional<StoredRatchetSession> &stored)
{
    return stored && !stored->peerUserUin.isEmpty();
}

// A preview travels in the payload as its four texts; without one, all four are absent.
void setLinkPreview(DecryptedPmPayload &payload, const std::optional<LinkPreviewSnapshot> &preview)
{
    if (!preview) {
        return;
    }
    payload.linkPreviewUrl = preview->url;
    payload.linkPreviewTitle = preview->title;
    payload.linkPreviewDescription = preview->description;
    payload.linkPreviewSiteName = preview->siteName;
}

} // namespace

// Uses the process-wide database and random source; the other constructor lets a caller supply its
// own pair.
E2eService::E2eService() : E2eService(LocalDatabase::instance(), SecureRandom::instance()) {}

E2eService::E2eService(LocalDatabase &database, RandomSource &random) : _keyStore(database), _random(random) {}

// Identity and prekeys --------------------------------------------------------------------------

QCoro::Task<> E2eService::ensureDeviceBootstrap(E2eServerPort &server, AccountSession session,
                                                bool forceGenerateOneTimeBatch)
{
    // The entry lives in the coroutine frame, so it is held across every suspension and released
    // on return as well as on an exception. idle() waits on the same tracker.
    const RunningWork::Entry running = _running.enter();
    // Copied before the session is moved into the closure below; read afterwards, the id could be
    // empty and unrelated devices would share one key.
    const QString key = session.deviceId;
    // A named function, not a temporary inside co_await: GCC 12 destroys such temporaries twice.
    std::function<QCoro::Task<LocalE2eIdentity>()> bootstrap = [this, &server, forceGenerateOneTimeBatch,
                                                                session = std::move(session)]() mutable {
        return _ensureLocalIdentity(server, forceGenerateOneTimeBatch, std::move(session));
    };
    co_await _deviceBootstraps.run(key, std::move(bootstrap));
}

QCoro::Task<> E2eService::handlePrekeyLow(E2eServerPort &server, PrekeyLowEvent event, AccountSession session)
{
    const RunningWork::Entry running = _running.enter();
    // An event about another device is dropped without any work, since this device can only issue
    // prekeys for itself.
    if (deviceKey(event.deviceId) != deviceKey(session.deviceId)) {
        co_return;
    }
    co_await ensureDeviceBootstrap(server, std::move(session), true);
}

QCoro::Task<LocalE2eIdentity> E2eService::_ensureLocalIdentity(E2eServerPort &server, bool force,
                                                               AccountSession session)
{
    // Held until the prekeys are published. Without it two callers could both find no identity and
    // generate one each, or upload the same pending prekeys side by side. decryptPmMessage comes
    // here holding a device lock, so nothing in this method may wait for a device lock.
    const KeyedAsyncMutex::Lock lock = co_await _identityLocks.lock(session.deviceId);
    // A forced batch continues from the stored next prekey id, read afresh: another instance on
    // this database may have issued a batch since.
    std::optional<LocalE2eIdentity> stored = force ? std::nullopt : _keyStore.knownIdentity(session.deviceId);
    // Empty either because a fresh read was forced or because the store has no identity at hand;
    // only the database read decides whether one exists.
    if (!stored) {
        stored = co_await _keyStore.getIdentity(session.deviceId);
    }
    const QDateTime now = Clock::instance().now();
    LocalE2eIdentity identity;
    // Identity and first one-time prekeys are saved in one call before anything is sent. If the
    // upload then fails, the next call finds the identity stored and its prekeys still pending. A
    // forced call adds no second batch here, as the new identity already brings one.
    if (!stored) {
        GeneratedIdentityBundle generated = E2eIdentityGenerator::generateIdentity(session.deviceId, _random, now);
        co_await _keyStore.saveIdentityAndPrekeys(generated.identity, std::move(generated.oneTimePrekeys));
        identity = std::move(generated.identity);
        qCInfo(logE2e).noquote() << logLine(QStringLiteral("identityGenerated"),
                                            {{QStringLiteral("device"), session.deviceId}});
    } else if (force) {
        // The batch starts at the stored next id, and the id after it is saved together with the
        // new prekeys. Saving one without the other could hand out an id twice, and a peer's first
        // message names a prekey by its id.
        GeneratedOneTimePrekeys batch =
            E2eIdentityGenerator::generateOneTimePrekeys(stored->nextOneTimePrekeyId, _random, now);
        identity = std::move(*stored);
        identity.nextOneTimePrekeyId = batch.nextPrekeyId;
        identity.updatedAt = now;
        co_await _keyStore.saveIdentityAndPrekeys(identity, std::move(batch.prekeys));
    } else {
        identity = std::move(*stored);
    }
    // Runs for an unchanged identity too, which is how prekeys left over from a failed or partial
    // upload get another try.
    co_await _publishPendingPrekeys(server, identity);
    co_return identity;
}

QCoro::Task<> E2eService::_publishPendingPrekeys(E2eServerPort &server, const LocalE2eIdentity &identity)
{
    // Lets the usual case, where everything is uploaded, finish without a database read.
    if (_keyStore.knowsNoUnuploadedPrekeys()) {
        co_return;
    }
    // Takes at most maxPrekeysPerUpload. With more pending, the rest stays unmarked and goes out
    // with a later call.
    const QList<LocalOneTimePrekey> pending = co_await _keyStore.getUnuploadedOneTimePrekeys(maxPrekeysPerUpload);
    if (pending.isEmpty()) {
        co_return;
    }
    // The identity keys and the signed prekey go along with every batch, so the first upload and
    // later refills have the same form.
    E2ePrekeyUpload upload;
    upload.identityAgreementPublicKey = identity.identityAgreementPublicKey;
    upload.identityPublicKey = identity.identityPublicKey;
    upload.signedPrekeyPublic = identity.signedPrekeyPublic;
    upload.signedPrekeyId = identity.signedPrekeyId;
    upload.signedPrekeySignature = identity.signedPrekeySignature;
    QList<quint32> ids;
    for (const LocalOneTimePrekey &prekey : pending) {
        upload.oneTimePrekeys.append(E2eOneTimePrekey{prekey.prekeyId, prekey.publicKey});
        ids.append(prekey.prekeyId);
    }
    // Marking comes strictly after the upload has returned. If the upload throws, the ids stay
    // unmarked and are sent again; marked first, they would never reach the server.
    co_await server.uploadPrekeys(std::move(upload));
    co_await _keyStore.markOneTimePrekeysUploaded(std::move(ids));
}

// Gives the identity only if it is at hand and no prekey waits for upload. Null therefore means
// "go through _ensureLocalIdentity", not "no identity exists"; the decryption methods use this to
// avoid server traffic unless a copy needs it.
std::optional<LocalE2eIdentity> E2eService::_settledIdentity(const QString &deviceId)
{
    if (!_keyStore.knowsNoUnuploadedPrekeys()) {
        return std::nullopt;
    }
    return _keyStore.knownIdentity(deviceId);
}

// Sessions ----------------------------------------------------------------------------------------

QCoro::Task<> E2eService::ensureUserRatchetSessions(E2eServerPort &server, bool includeThisDevice,
                                                    AccountSession session, QString uin)
{
    const RunningWork::Entry running = _running.enter();
    co_await _sharedUserSessions(server, includeThisDevice, std::move(session), std::move(uin));
}

QCoro::Task<> E2eService::ensurePeerRatchetSessions(E2eServerPort &server, QString peerUin, AccountSession session)
{
    const RunningWork::Entry running = _running.enter();
    co_await _sharedUserSessions(server, false, std::move(session), std::move(peerUin));
}

QCoro::Task<QStringList> E2eService::_sharedUserSessions(E2eServerPort &server, bool includeThisDevice,
                                                         AccountSession session, QString uin)
{
    // Both the key and the work use the canonical UIN, so "0123" and "123" join one set-up. For
    // device d1 the key reads "d1:123:true". The flag is part of it because a run that skips this
    // device may do less than one that includes it.
    const QString canonicalUin = uinText(uin);
    const QString key = session.deviceId + QLatin1Char(':') + canonicalUin + QLatin1Char(':')
        + (includeThisDevice ? QStringLiteral("true") : QStringLiteral("false"));
    std::function<QCoro::Task<QStringList>()> setUp = [this, &server, includeThisDevice, session = std::move(session),
                                                       canonicalUin]() mutable {
        return _ensureUserSessions(server, includeThisDevice, std::move(session), canonicalUin);
    };
    co_return co_await _sessionSetups.run(key, std::move(setUp));
}

QCoro::Task<QStringList> E2eService::_ensureUserSessions(E2eServerPort &server, bool includeThisDevice,
                                                         AccountSession session, QString uin)
{
    FetchedSessionBundles fetched =
        co_await _fetchMissingBundles(server, includeThisDevice, std::move(session), std::move(uin));
    // Copied out before fetched is moved into the next call. The full listing is returned,
    // including devices whose session already existed or whose bundle was rejected.
    const QStringList devices = fetched.devices;
    co_await openFetchedSessions(std::move(fetched));
    co_return devices;
}

QCoro::Task<FetchedSessionBundles> E2eService::fetchPeerSessionBundles(E2eServerPort &server, QString peerUin,
                                                                       AccountSession session)
{
    // The first half of a session set-up, for callers that separate the server requests from the
    // key agreement. The result belongs in openFetchedSessions: dropping it wastes the one-time
    // prekeys the server has already given out.
    const RunningWork::Entry running = _running.enter();
    co_return co_await _fetchMissingBundles(server, false, std::move(session), uinText(peerUin));
}

QCoro::Task<FetchedSessionBundles> E2eService::_fetchMissingBundles(E2eServerPort &server, bool includeThisDevice,
                                                                    AccountSession session, QString uin)
{
    FetchedSessionBundles fetched;
    fetched.uin = uin;
    // The identity comes first because every agreement for the fetched bundles is computed with
    // it, and a new one is thereby published before peers can be written to.
    fetched.identity = co_await _ensureLocalIdentity(server, false, session);
    const QStringList listed = co_await server.listUserDevices(parseUin(uin));
    fetched.devices = deviceKeys(listed);
    const QString thisDevice = deviceKey(session.deviceId);
    // The exception is carried out of the handler because C++ does not allow co_await inside a
    // catch block, and the clean-up below has to wait.
    std::exception_ptr failure;
    try {
        for (const QString &device : std::as_const(fetched.devices)) {
            if (!includeThisDevice && device == thisDevice) {
                continue;
            }
            // Devices with a usable session cost no request. For three listed devices of which one
            // has a session, two bundles are fetched, one after the other.
            if (!co_await _hasUsableSession(device)) {
                FetchedPrekeyBundle bundle = co_await server.fetchPrekeys(device);
                fetched.bundles.append({device, std::move(bundle)});
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Each bundle fetched before the failure has used up its one-time prekey on the server:
        // its session is opened all the same.
        co_await openFetchedSessions(std::move(fetched));
        std::rethrow_exception(failure);
    }
    co_return fetched;
}

QCoro::Task<> E2eService::openFetchedSessions(FetchedSessionBundles fetched)
{
    const RunningWork::Entry running = _running.enter();
    // All that one agreement needs from this side. The ephemeral secret is drawn here, before the
    // hand-over, so the pool thread never touches the random source.
    struct Opening
    {
        QString deviceId;
        FetchedPrekeyBundle bundle;
        SecretBytes ephemeralSecret;
    };
    QList<Opening> openings;
    QStringList devices;
    for (FetchedSessionBundles::Bundle &fetchedBundle : fetched.bundles) {
        // A first message from that device may have opened a session while the bundle was on its
        // way: the facts tell when its save has finished, the step's own read when it has not.
        if (_keyStore.knownUsableSession(fetchedBundle.deviceId).value_or(false)) {
            continue;
        }
        devices.append(fetchedBundle.deviceId);
        openings.append({fetchedBundle.deviceId, std::move(fetchedBundle.bundle), _random.secret(X25519::keySize)});
    }
    if (openings.isEmpty()) {
        co_return;
    }
    // Held until the save at the end has finished. A first message from one of these devices waits
    // meanwhile, so it cannot open a session between the agreement and the save.
    const std::vector<KeyedAsyncMutex::Lock> locks = co_await _lockDevices(devices);
    // The agreements are worked out on a pool thread: neither the event loop nor the database
    // worker waits for their curve arithmetic.
    using Agreed = std::pair<QList<StoredRatchetSession>, QStringList>;
    // Everything is captured by value and the service itself is not, so the pool thread shares no
    // state with the event loop. The time is also read once, giving all sessions of this run the
    // same one.
    auto agree = [openings = std::move(openings), identity = std::move(fetched.identity), uin = fetched.uin,
                  now = Clock::instance().now()] {
        Agreed agreed;
        for (const Opening &opening : openings) {
            // One bad bundle costs only its own device the session; the others go on. The id is
            // noted and logged once back on the calling side.
            if (!isVerifiedBundleOf(opening.bundle, opening.deviceId)) {
                agreed.second.append(opening.deviceId);
                continue;
            }
            // The openings are const inside the closure, so a copy is changed. It takes the folded
            // id, which makes the session row match the lock and the ids given to the store.
            FetchedPrekeyBundle bundle = opening.bundle;
            bundle.deviceId = opening.deviceId;
            StoredRatchetSession created =
                E2eSessionAgreement::createInitiatorRatchetSession(bundle, identity, uin, opening.ephemeralSecret, now);
            created.peerDeviceId = opening.deviceId;
            agreed.first.append(std::move(created));
        }
        return agreed;
    };
    QThreadPool *const pool = agreementPool();
    QFuture<Agreed> agreeing = QtConcurrent::run(pool, std::move(agree));
    const Agreed agreed = co_await agreeing;
    for (const QString &device : agreed.second) {
        qCWarning(logE2e).noquote() << logLine(QStringLiteral("bundleRejected"), {{QStringLiteral("device"), device}});
    }
    // Every bundle was rejected, so there is nothing to save and the store is left alone.
    if (agreed.first.isEmpty()) {
        co_return;
    }
    // Reading and writing happen in the same step, so a session stored in the meantime wins over
    // the one just made. With sessions created for a and b while the store keeps one for a, only b
    // is written. Overwriting a would lose the state its peer is already using.
    std::function<E2eKeyStore::Step<bool>(const E2eKeyStore::Reader &)> saveUnlessKept =
        [created = agreed.first](const E2eKeyStore::Reader &reader) {
            E2eKeyStore::Step<bool> step{false, {}};
            for (const StoredRatchetSession &session : created) {
                if (!keepsSession(reader.ratchetSession(session.peerDeviceId))) {
                    step.writes.sessions.append(session);
                    step.result = true;
                }
            }
            return step;
        };
    co_await _keyStore.update(devices, std::move(saveUnlessKept));
}

// Waits for the work registered through the entries the public coroutines hold. The media blob
// methods register nothing, so they are not covered.
QCoro::Task<> E2eService::idle()
{
    co_await _running.idle();
}

QCoro::Task<bool> E2eService::_hasUsableSession(QString deviceId)
{
    // The quick answer takes no lock. Below it the device's lock is awaited, so this must not be
    // called by a holder of that lock.
    if (const std::optional<bool> known = _keyStore.knownUsableSession(deviceId)) {
        co_return *known;
    }
    // A change under way (a first message opening a session) settles before the row is read.
    const KeyedAsyncMutex::Lock lock = co_await _deviceLocks.lock(deviceId);
    const QStringList asked(deviceId);
    co_return !(co_await _keyStore.devicesWithUsableSessions(asked)).isEmpty();
}

QCoro::Task<std::vector<KeyedAsyncMutex::Lock>> E2eService::_lockDevices(QStringList deviceIds)
{
    // One order for every holder of several locks, so no two wait for each other.
    deviceIds.sort();
    // A repeated id would make the caller wait for a lock it already holds. For c, a, c the locks
    // taken are a, then c.
    deviceIds.removeDuplicates();
    std::vector<KeyedAsyncMutex::Lock> locks;
    locks.reserve(std::size_t(deviceIds.size()));
    for (const QString &device : deviceIds) {
        locks.push_back(co_await _deviceLocks.lock(device));
    }
    // Ownership passes to the caller, who must keep the vector alive for as long as the sessions
    // must not change; an empty id list gives an empty vector.
    co_return locks;
}

QCoro::Task<std::optional<FetchedPrekeyBundle>> E2eService::_fetchVerifiedBundle(E2eServerPort &server,
                                                                                 QString deviceId)
{
    // Null means the bundle arrived but was rejected. A failed request is not turned into null:
    // its exception goes through to the caller.
    FetchedPrekeyBundle bundle = co_await server.fetchPrekeys(deviceId);
    if (!isVerifiedBundleOf(bundle, deviceId)) {
        qCWarning(logE2e).noquote() << logLine(QStringLiteral("bundleRejected"),
                                               {{QStringLiteral("device"), deviceId}});
        co_return std::nullopt;
    }
    bundle.deviceId = deviceId;
    co_return bundle;
}

// Encryption --------------------------------------------------------------------------------------

QCoro::Task<QList<EncryptedPmTarget>> E2eService::encryptPmText(E2eServerPort &server, qint64 conversationId,
                                                                QString peerUin, QString text,
                                                                std::optional<qint64> replyTo,
                                                                std::optional<LinkPreviewSnapshot> linkPreview,
                                                                AccountSession session)
{
    const RunningWork::Entry running = _running.enter();
    DecryptedPmPayload payload;
    payload.contentType = 0;
    payload.text = std::move(text);
    payload.replyTo = replyTo;
    setLinkPreview(payload, linkPreview);
    // Encoded once, before any server request; every device's copy is later encrypted from these
    // same bytes.
    SecretBytes encoded = E2ePmPayload::encode(payload);
    co_return co_await _encryptPmPayload(server, conversationId, std::move(peerUin), std::move(encoded),
                                         std::move(session));
}

QCoro::Task<QList<EncryptedPmTarget>>
E2eService::encryptPmMedia(E2eServerPort &server, int contentType, qint64 conversationId, QString peerUin,
                           QString caption, QString mediaRef, SecretBytes mediaKey, QString mimeType, qint64 fileSize,
                           std::optional<LinkPreviewSnapshot> linkPreview, AccountSession session,
                           std::optional<qint64> replyTo)
{
    const RunningWork::Entry running = _running.enter();
    DecryptedPmPayload payload;
    payload.contentType = contentType;
    payload.text = std::move(caption);
    payload.mediaRef = std::move(mediaRef);
    payload.replyTo = replyTo;
    payload.mediaKey = std::move(mediaKey);
    payload.mimeType = std::move(mimeType);
    // The media itself is not part of this payload. It carries the reference, key, type and size
    // the receiver needs to fetch and open the separately encrypted blob.
    payload.size = fileSize;
    setLinkPreview(payload, linkPreview);
    SecretBytes encoded = E2ePmPayload::encode(payload);
    co_return co_await _encryptPmPayload(server, conversationId, std::move(peerUin), std::move(encoded),
                                         std::move(session));
}

QCoro::Task<QList<EncryptedPmTarget>> E2eService::_encryptPmPayload(E2eServerPort &server, qint64 conversationId,
                                                                    QString peerUin, SecretBytes payload,
                                                                    AccountSession session)
{
    // No device lock is held during this and the two session set-ups, since those take the locks
    // themselves; called under the locks below they would wait for their own caller.
    const LocalE2eIdentity identity = co_await _ensureLocalIdentity(server, false, session);
    const QString ownUin = uinText(session.uin);
    const QString peer = uinText(peerUin);
    // In a conversation with oneself the peer's devices are the own devices. The second set-up is
    // skipped and no peer target is passed on, so no device is collected twice.
    const bool peerIsUser = peer == ownUin;
    const QStringList ownDevices = co_await _sharedUserSessions(server, true, session, ownUin);
    QStringList peerDevices;
    if (!peerIsUser) {
        peerDevices = co_await _sharedUserSessions(server, false, session, peer);
    }
    const QString thisDevice = deviceKey(session.deviceId);
    // Every session a copy may go to stays as read here until its advanced state is saved.
    QStringList listed = ownDevices + peerDevices;
    listed.removeAll(thisDevice);
    const std::vector<KeyedAsyncMutex::Lock> locks = co_await _lockDevices(std::move(listed));
    // Arguments are named first: GCC 12 destroys temporaries of a co_await expression twice.
    const std::optional<QString> peerTarget = peerIsUser ? std::nullopt : std::optional<QString>(peer);
    // Read only now that the locks are held; sessions read earlier could have been advanced by
    // another send or a received message.
    const QList<StoredRatchetSession> targets =
        co_await _collectConversationTargets(ownUin, ownDevices, peerTarget, peerDevices, thisDevice);
    QList<EncryptedPmTarget> copies;
    QList<StoredRatchetSession> advanced;
    copies.reserve(targets.size());
    std::exception_ptr failure;
    // Targets are handled one at a time, and each advanced session is kept in memory until the
    // single save after the loop.
    try {
        for (const StoredRatchetSession &target : targets) {
            OutboundEncryption encrypted =
                co_await _encryptForTarget(server, conversationId, identity, payload, target);
            copies.append(std::move(encrypted.target));
            advanced.append(std::move(encrypted.session));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Sessions advanced before a failing target stay advanced: their counters are spent.
    co_await _keyStore.saveRatchetSessions(std::move(advanced));
    // Rethrown only after the save. If the third of three targets fails, two advanced sessions are
    // stored, but the caller gets the exception and none of the copies.
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return copies;
}

QCoro::Task<QList<StoredRatchetSession>> E2eService::_collectConversationTargets(QString ownUin, QStringList ownDevices,
                                                                                 std::optional<QString> peerUin,
                                                                                 QStringList peerDevices,
                                                                                 QString thisDeviceId)
{
    using Sessions = std::pair<QList<StoredRatchetSession>, QList<StoredRatchetSession>>;
    // Both users' sessions come from one read, so they show the same state of the store. Without a
    // peer UIN the second list stays empty.
    std::function<Sessions(const E2eKeyStore::Reader &)> readBoth = [ownUin,
                                                                     peerUin](const E2eKeyStore::Reader &reader) {
        Sessions sessions{reader.ratchetSessionsForUser(ownUin), {}};
        if (peerUin) {
            sessions.second = reader.ratchetSessionsForUser(*peerUin);
        }
        return sessions;
    };
    const Sessions sessions = co_await _keyStore.read(std::move(readBoth));
    // Only devices the server lists now get a copy. Sessions of unlisted devices stay stored: a
    // device missing from one listing may still have messages on the way, and keeps its session.
    co_return E2eConversationTargets::collect(listedOnly(sessions.first, ownDevices),
                                              listedOnly(sessions.second, peerDevices), !peerUin, thisDeviceId);
}

QCoro::Task<OutboundEncryption> E2eService::_encryptForTarget(E2eServerPort &server, qint64 conversationId,
                                                              LocalE2eIdentity identity, SecretBytes payload,
                                                              StoredRatchetSession target)
{
    // Returns the copy together with the advanced session and saves nothing. The caller must store
    // that session, or the next message would start from the same state again.
    const StoredRatchetSession session = co_await _ensureOutboundSessionBootstrap(server, identity, std::move(target));
    co_return E2eRatchet::encryptForTarget(session, identity, conversationId, payload.view(), _random,
                                           Clock::instance().now());
}

QCoro::Task<StoredRatchetSession> E2eService::_ensureOutboundSessionBootstrap(E2eServerPort &server,
                                                                              LocalE2eIdentity identity,
                                                                              StoredRatchetSession target)
{
    // A ratcheting session is used as it stands. Any other is replaced by a new one made from a
    // freshly fetched bundle, which costs a server request while the caller holds the device
    // locks.
    if (target.isRatcheting()) {
        co_return std::move(target);
    }
    const std::optional<FetchedPrekeyBundle> bundle = co_await _fetchVerifiedBundle(server, target.peerDeviceId);
    // Unlike in openFetchedSessions, a rejected bundle is not skipped here: the exception ends the
    // whole send, after the sessions advanced so far are saved.
    if (!bundle) {
        throw StateError(QStringLiteral("Peer signed prekey verification failed."));
    }
    // Saved with the copy's advance, in the send's one transaction.
    co_return E2eSessionAgreement::createInitiatorRatchetSession(*bundle, identity, target.peerUserUin, _random,
                                                                 Clock::instance().now());
}

// Decryption --------------------------------------------------------------------------------------

QCoro::Task<DecryptedPmPayload> E2eService::decryptPmMessage(QByteArray ciphertext, E2eServerPort &server,
                                                             qint64 conversationId, std::optional<qint64> replyTo,
                                                             QString senderDeviceId, QString senderUin,
                                                             AccountSession session,
                                                             std::optional<QByteArray> sessionHeader,
                                                             std::optional<qint64> messageId)
{
    // Decrypts in up to two passes under one device lock. The first uses what is at hand; the
    // second runs only if the copy turns out to need the local identity.
    const RunningWork::Entry running = _running.enter();
    E2eReceivedCopy copy;
    copy.ciphertext = std::move(ciphertext);
    copy.conversationId = conversationId;
    copy.messageId = messageId;
    copy.replyTo = replyTo;
    copy.senderDeviceId = deviceKey(senderDeviceId);
    copy.senderUin = uinText(senderUin);
    // Both parts must match. A copy from the user's other device has the same UIN but a different
    // device id, and so is not an own message.
    copy.ownMessage = copy.senderUin == uinText(session.uin) && copy.senderDeviceId == deviceKey(session.deviceId);
    copy.sessionHeader = std::move(sessionHeader);
    const KeyedAsyncMutex::Lock lock = co_await _deviceLocks.lock(copy.senderDeviceId);
    // Read after the wait for the lock, which may have been long behind other messages of this
    // device.
    copy.now = Clock::instance().now();

    E2eInboundOutcome outcome = co_await _decryptStep(copy, _settledIdentity(session.deviceId), false);
    if (outcome.needsIdentity()) {
        // A session from the header needs the identity step first, which may publish prekeys.
        const LocalE2eIdentity identity = co_await _ensureLocalIdentity(server, false, session);
        // The last argument says that the stored session was already tried in the first pass. That
        // still holds, because the device lock has been kept since then.
        outcome = co_await _decryptStep(copy, identity, true);
    }
    // Checked before the payload is taken, since a failed outcome has none to dereference.
    if (outcome.failure) {
        std::rethrow_exception(outcome.failure);
    }
    if (outcome.replacedSession) {
        qCInfo(logE2e).noquote() << logLine(QStringLiteral("sessionReplaced"),
                                            {{QStringLiteral("device"), copy.senderDeviceId}});
    }
    DecryptedPmPayload payload = std::move(*outcome.payload);
    co_return payload;
}

QCoro::Task<QList<PmDecryption>> E2eService::decryptPmMessagesOfDevice(QList<ReceivedPmCopy> copies,
                                                                       AccountSession session)
{
    // Decrypts the leading copies that share the first one's device and returns one result for
    // each copy handled, in order. The list can be shorter than the input, so the caller continues
    // at the index equal to its size.
    const RunningWork::Entry running = _running.enter();
    // Must come before first() is called, which requires a non-empty list.
    if (copies.isEmpty()) {
        co_return QList<PmDecryption>();
    }
    const QString device = deviceKey(copies.first().senderDeviceId);
    const KeyedAsyncMutex::Lock lock = co_await _deviceLocks.lock(device);
    const QDateTime now = Clock::instance().now();
    QList<E2eReceivedCopy> received;
    for (ReceivedPmCopy &copy : copies) {
        E2eReceivedCopy one;
        one.senderDeviceId = deviceKey(copy.senderDeviceId);
        // Ends the run at the first copy of another device, as only one lock is held. For devices
        // a, a, b, a, two copies are taken, and the last a is left for a later call to keep the
        // order.
        if (one.senderDeviceId != device) {
            break;
        }
        one.ciphertext = std::move(copy.ciphertext);
        one.conversationId = copy.conversationId;
        one.messageId = copy.messageId;
        one.replyTo = copy.replyTo;
        one.senderUin = uinText(copy.senderUin);
        one.ownMessage = one.senderUin == uinText(session.uin) && one.senderDeviceId == deviceKey(session.deviceId);
        one.sessionHeader = std::move(copy.sessionHeader);
        one.now = now;
        received.append(std::move(one));
    }
    // The position is shared through a pointer because std::function may copy the closure, and a
    // const closure cannot change a plain captured number.
    auto next = std::make_shared<qsizetype>(0);
    std::function<std::optional<E2eKeyStore::Step<E2eInboundOutcome>>(const E2eKeyStore::Reader &)> step =
        [received, identity = _settledIdentity(session.deviceId),
         next](const E2eKeyStore::Reader &reader) -> std::optional<E2eKeyStore::Step<E2eInboundOutcome>> {
        // An empty return ends updateWhile, here because every copy has had its turn.
        if (*next >= received.size()) {
            return std::nullopt;
        }
        E2eKeyStore::Step<E2eInboundOutcome> done;
        try {
            done = E2eInboundDecryption::decrypt(reader, received.at(*next), identity, false);
        } catch (...) {
            // As when the copy is decrypted alone: it fails and writes nothing; the others go on.
            done = E2eKeyStore::Step<E2eInboundOutcome>();
            done.result.failure = std::current_exception();
        }
        // Stops before the position moves on, so this copy gets no result and later ones are not
        // decrypted ahead of it. It has to go through decryptPmMessage, which can wait for the
        // identity.
        if (done.result.needsIdentity()) {
            return std::nullopt;
        }
        ++*next;
        return done;
    };
    const QStringList devices(device);
    const QList<E2eInboundOutcome> outcomes =
        co_await _keyStore.updateWhile<E2eInboundOutcome>(devices, std::move(step));
    QList<PmDecryption> results;
    // A failure is handed back in the copy's own result and not thrown, so one unreadable message
    // does not hide the others.
    for (const E2eInboundOutcome &outcome : outcomes) {
        if (outcome.replacedSession) {
            qCInfo(logE2e).noquote() << logLine(QStringLiteral("sessionReplaced"), {{QStringLiteral("device"), device}});
        }
        results.append(PmDecryption{outcome.payload, outcome.failure});
    }
    co_return results;
}

QCoro::Task<E2eInboundOutcome> E2eService::_decryptStep(E2eReceivedCopy copy, std::optional<LocalE2eIdentity> identity,
                                                        bool storedTried)
{
    // Built before the copy is moved into the closure, which would leave its device id empty. The
    // caller holds that device's lock throughout.
    const QStringList devices(copy.senderDeviceId);
    std::function<E2eKeyStore::Step<E2eInboundOutcome>(const E2eKeyStore::Reader &)> step =
        [copy = std::move(copy), identity = std::move(identity), storedTried](const E2eKeyStore::Reader &reader) {
            return E2eInboundDecryption::decrypt(reader, copy, identity, storedTried);
        };
    co_return co_await _keyStore.update(devices, std::move(step));
}

// Media and conversation security -----------------------------------------------------------------

EncryptedMediaBlob E2eService::encryptMediaBlob(QByteArrayView plain)
{
    // The media methods are plain calls that use neither the key store nor a lock. Encrypting
    // draws from the service's random source; decrypting needs only the blob and its key.
    return E2eMediaBlob::encrypt(plain, _random);
}

EncryptedMediaBlob E2eService::sealMediaBlob(QByteArray frame)
{
    return E2eMediaBlob::seal(std::move(frame), _random);
}

QByteArray E2eService::decryptMediaBlob(QByteArray blob, const SecretBytes &key) const
{
    return E2eMediaBlob::decrypt(std::move(blob), key);
}

QCoro::Task<ConversationSecuritySnapshot>
E2eService::buildConversationSecurity(QString peerUin, std::optional<QString> storedSafetyNumber,
                                      AccountSession session)
{
    // Works from local data alone: it asks the server nothing and creates no identity. A
    // conversation with oneself, or a device without an identity, gives the notAvailable snapshot.
    const RunningWork::Entry running = _running.enter();
    const QString peer = uinText(peerUin);
    const QString own = uinText(session.uin);
    if (peer == own) {
        co_return ConversationSecuritySnapshot::notAvailable();
    }
    std::optional<LocalE2eIdentity> identity = _keyStore.knownIdentity(session.deviceId);
    if (!identity) {
        identity = co_await _keyStore.getIdentity(session.deviceId);
    }
    if (!identity) {
        co_return ConversationSecuritySnapshot::notAvailable();
    }
    // If the peer's identity keys are at hand, no session rows are read. Otherwise the stored
    // sessions are passed to the other build overload.
    if (const std::optional<QList<QByteArray>> peerKeys = _keyStore.knownIdentityKeysOfUser(peer)) {
        co_return E2eConversationSecurity::build(peer, own, storedSafetyNumber, identity->identityPublicKey, *peerKeys);
    }
    const QList<StoredRatchetSession> peerSessions = co_await _keyStore.getRatchetSessionsForUser(peer);
    co_return E2eConversationSecurity::build(peer, own, storedSafetyNumber, identity->identityPublicKey, peerSessions);
}
