#pragma once

#include "crypto/SecretBytes.h"
#include "e2e/ConversationSecuritySnapshot.h"
#include "e2e/DecryptedPmPayload.h"
#include "e2e/E2eKeyStore.h"
#include "e2e/E2eServerPort.h"
#include "e2e/EncryptedMediaBlob.h"
#include "e2e/EncryptedPmTarget.h"
#include "e2e/FetchedSessionBundles.h"
#include "e2e/LocalE2eIdentity.h"
#include "e2e/ReceivedPmCopy.h"
#include "e2e/StoredRatchetSession.h"
#include "platform/KeyedAsyncMutex.h"
#include "platform/KeyedSharedRuns.h"
#include "platform/RunningWork.h"
#include "protocol/AccountSession.h"
#include "protocol/LinkPreviewSnapshot.h"
#include "protocol/PrekeyLowEvent.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class LocalDatabase;
class RandomSource;
struct E2eInboundOutcome;
struct E2eReceivedCopy;
struct OutboundEncryption;

// The end-to-end encryption of one signed-in account: this device's identity and prekeys, the
// ratchet sessions with every other device of the peer and of the user, per-device encryption of
// private messages, media blobs and the conversation's safety number.
//
// Every change to the session with one device (set-up, encryption, decryption, removal) holds
// that device's lock from reading the row to writing it, so overlapping sends and decryptions
// never reuse a counter or lose an update; a send holds the locks of all its devices at once,
// taken in device id order. The identity step is serialised the same way, so overlapping first
// uses cannot make two identities.
//
// Round trips to the database worker are few: a decryption is one key store step (reads,
// decision and writes in one transaction), a send reads all its sessions at once and saves them
// in one transaction, and the identity, which devices have sessions and the peer keys of the
// safety number are taken from what the key store already learnt (E2eKeyFacts) whenever it knows.
class E2eService
{
public:
    // Upload limit of one prekey publication.
    static constexpr int maxPrekeysPerUpload = 200;

    E2eService();
    E2eService(LocalDatabase &database, RandomSource &random);
    E2eService(const E2eService &) = delete;
    E2eService &operator=(const E2eService &) = delete;

    // Makes sure this device has its identity (adding a batch of one-time prekeys when asked)
    // and that what is not yet published is. Overlapping calls for one device share one run.
    QCoro::Task<> ensureDeviceBootstrap(E2eServerPort &server, AccountSession session,
                                        bool forceGenerateOneTimeBatch = false);
    // A new batch when the event names this device; any other device's event changes nothing.
    QCoro::Task<> handlePrekeyLow(E2eServerPort &server, PrekeyLowEvent event, AccountSession session);

    // Opens a session with every device the server lists for the UIN that has none (this device
    // only when asked). Sessions of devices the server no longer lists stay stored: such a device
    // may come back or still have messages on the way. Overlapping calls with the same device, UIN
    // and flag share one run.
    QCoro::Task<> ensureUserRatchetSessions(E2eServerPort &server, bool includeThisDevice, AccountSession session,
                                            QString uin);
    QCoro::Task<> ensurePeerRatchetSessions(E2eServerPort &server, QString peerUin, AccountSession session);
    // ensurePeerRatchetSessions in two halves, so that a caller can leave a request's turn between
    // them: the server's half lists the peer's devices and fetches the bundle of each one without
    // a session; the local half verifies the bundles and works out their sessions on a pool
    // thread, then saves them in one key store job, keeping any session a first message opened in
    // between. A bundle that fails verification opens nothing. When a fetch fails, the sessions of
    // the bundles fetched before it are opened all the same, and the failure goes to the caller.
    QCoro::Task<FetchedSessionBundles> fetchPeerSessionBundles(E2eServerPort &server, QString peerUin,
                                                               AccountSession session);
    QCoro::Task<> openFetchedSessions(FetchedSessionBundles fetched);

    // One copy per listed device of the user and of the peer that has a session, this device
    // excepted, in device id order.
    QCoro::Task<QList<EncryptedPmTarget>> encryptPmText(E2eServerPort &server, qint64 conversationId, QString peerUin,
                                                        QString text, std::optional<qint64> replyTo,
                                                        std::optional<LinkPreviewSnapshot> linkPreview,
                                                        AccountSession session);
    QCoro::Task<QList<EncryptedPmTarget>> encryptPmMedia(E2eServerPort &server, int contentType, qint64 conversationId,
                                                         QString peerUin, QString caption, QString mediaRef,
                                                         SecretBytes mediaKey, QString mimeType, qint64 fileSize,
                                                         std::optional<LinkPreviewSnapshot> linkPreview,
                                                         AccountSession session, std::optional<qint64> replyTo = {});

    // Decrypts one received copy with the sender device's session, opening one from the header
    // when there is none, and saves what it changed only once it authenticated: see
    // E2eInboundDecryption for which rebuilt session replaces a stored one.
    QCoro::Task<DecryptedPmPayload> decryptPmMessage(QByteArray ciphertext, E2eServerPort &server,
                                                     qint64 conversationId, std::optional<qint64> replyTo,
                                                     QString senderDeviceId, QString senderUin, AccountSession session,
                                                     std::optional<QByteArray> sessionHeader,
                                                     std::optional<qint64> messageId = std::nullopt);

    // Copies of one sender device, in the order they arrived, as decryptPmMessage decrypts each,
    // all in one database job: from the front, up to the first copy that needs the identity step
    // (a session from its header while this device's identity or prekeys are not settled), which
    // with those after it is left to decryptPmMessage; also up to the first copy of another
    // device. One result per copy decrypted, a copy that cannot be read failing alone; when the
    // job fails, the failure and nothing saved.
    QCoro::Task<QList<PmDecryption>> decryptPmMessagesOfDevice(QList<ReceivedPmCopy> copies, AccountSession session);

    EncryptedMediaBlob encryptMediaBlob(QByteArrayView plain);
    // A frame of E2eMediaBlob filled with the plaintext, sealed where it lies.
    EncryptedMediaBlob sealMediaBlob(QByteArray frame);
    // Opened in the blob's own buffer, which a caller hands over by moving it.
    QByteArray decryptMediaBlob(QByteArray blob, const SecretBytes &key) const;

    // From stored data only; makes no request.
    QCoro::Task<ConversationSecuritySnapshot>
    buildConversationSecurity(QString peerUin, std::optional<QString> storedSafetyNumber, AccountSession session);

    E2eKeyStore &keyStore() { return _keyStore; }

    // Ends once no call above is under way. The database must stay open until then: a call may
    // still write to it after a reply or a pool thread's agreement arrives.
    QCoro::Task<> idle();

private:
    QCoro::Task<LocalE2eIdentity> _ensureLocalIdentity(E2eServerPort &server, bool force, AccountSession session);
    QCoro::Task<> _publishPendingPrekeys(E2eServerPort &server, const LocalE2eIdentity &identity);

    // The devices the server lists for the UIN, after the sessions are in place.
    QCoro::Task<QStringList> _sharedUserSessions(E2eServerPort &server, bool includeThisDevice, AccountSession session,
                                                 QString uin);
    QCoro::Task<QStringList> _ensureUserSessions(E2eServerPort &server, bool includeThisDevice, AccountSession session,
                                                 QString uin);
    QCoro::Task<FetchedSessionBundles> _fetchMissingBundles(E2eServerPort &server, bool includeThisDevice,
                                                            AccountSession session, QString uin);
    // The bundle of the device, or none when it is not that device's or its signature fails.
    QCoro::Task<std::optional<FetchedPrekeyBundle>> _fetchVerifiedBundle(E2eServerPort &server, QString deviceId);

    QCoro::Task<QList<EncryptedPmTarget>> _encryptPmPayload(E2eServerPort &server, qint64 conversationId,
                                                            QString peerUin, SecretBytes payload,
                                                            AccountSession session);
    QCoro::Task<QList<StoredRatchetSession>> _collectConversationTargets(QString ownUin, QStringList ownDevices,
                                                                         std::optional<QString> peerUin,
                                                                         QStringList peerDevices, QString thisDeviceId);
    // The copy for one target and the session advanced by it, to be saved before the copy goes.
    QCoro::Task<OutboundEncryption> _encryptForTarget(E2eServerPort &server, qint64 conversationId,
                                                      LocalE2eIdentity identity, SecretBytes payload,
                                                      StoredRatchetSession target);
    QCoro::Task<StoredRatchetSession> _ensureOutboundSessionBootstrap(E2eServerPort &server, LocalE2eIdentity identity,
                                                                      StoredRatchetSession target);

    QCoro::Task<E2eInboundOutcome> _decryptStep(E2eReceivedCopy copy, std::optional<LocalE2eIdentity> identity,
                                                bool storedTried);
    // What the identity step would give without asking anything of the database or the server,
    // when the key store knows it.
    std::optional<LocalE2eIdentity> _settledIdentity(const QString &deviceId);

    // Whether the device has a session this device keeps (one with a peer UIN).
    QCoro::Task<bool> _hasUsableSession(QString deviceId);
    QCoro::Task<std::vector<KeyedAsyncMutex::Lock>> _lockDevices(QStringList deviceIds);

    E2eKeyStore _keyStore;
    KeyedSharedRuns<LocalE2eIdentity> _deviceBootstraps;
    KeyedSharedRuns<QStringList> _sessionSetups;
    RandomSource &_random;
    KeyedAsyncMutex _deviceLocks;
    KeyedAsyncMutex _identityLocks;
    RunningWork _running;
};
