#pragma once

#include "crypto/SecretBytes.h"
#include "e2e/LocalE2eIdentity.h"
#include "e2e/LocalOneTimePrekey.h"
#include "e2e/StoredRatchetSession.h"
#include "e2e/StoredSkippedMessageKey.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

class LocalDatabase;
class SqliteStatement;

// All end-to-end key material of this device, in the e2e tables of the profile database: its
// identity, its one-time prekeys, one ratchet session per other device and the saved keys of
// skipped messages; besides them, the key agreements this device took up as the answering side,
// as rows of the schema's key-value table. Plain data access: it makes no keys and takes no
// decisions. Every write replaces whole rows; every operation of several statements runs in one
// transaction.
class E2eKeyStore
{
public:
    explicit E2eKeyStore(LocalDatabase &database) : _database(database) {}

    // None also for a row written before the identity agreement columns existed.
    QCoro::Task<std::optional<LocalE2eIdentity>> getIdentity(QString deviceId);
    QCoro::Task<> saveIdentity(LocalE2eIdentity identity);

    QCoro::Task<> saveOneTimePrekeys(QList<LocalOneTimePrekey> prekeys);
    // Both or neither: an identity saved without its batch would never be published, and a
    // batch saved without the identity's next id would be issued again under the same ids.
    QCoro::Task<> saveIdentityAndPrekeys(LocalE2eIdentity identity, QList<LocalOneTimePrekey> prekeys);
    // Neither uploaded nor consumed, lowest ids first.
    QCoro::Task<QList<LocalOneTimePrekey>> getUnuploadedOneTimePrekeys(int limit);
    QCoro::Task<> markOneTimePrekeysUploaded(QList<quint32> prekeyIds);
    // Whatever its flags.
    QCoro::Task<std::optional<LocalOneTimePrekey>> getOneTimePrekey(quint32 prekeyId);
    QCoro::Task<> markOneTimePrekeyConsumed(quint32 prekeyId);

    QCoro::Task<std::optional<StoredRatchetSession>> getRatchetSession(QString peerDeviceId);
    // By ascending device id.
    QCoro::Task<QList<StoredRatchetSession>> getRatchetSessionsForUser(QString uin);
    QCoro::Task<> saveRatchetSession(StoredRatchetSession session);
    // The session and the skipped keys kept for it.
    QCoro::Task<> deleteRatchetSession(QString peerDeviceId);

    QCoro::Task<> saveSkippedMessageKeys(QString peerDeviceId, QMap<quint32, SecretBytes> keys);
    // Reads and deletes.
    QCoro::Task<std::optional<StoredSkippedMessageKey>> takeSkippedMessageKey(QString peerDeviceId, quint32 counter);
    // Reads without deleting: a key is deleted only once its message has authenticated.
    QCoro::Task<std::optional<StoredSkippedMessageKey>> getSkippedMessageKey(QString peerDeviceId, quint32 counter);

    // Whether a session was once opened here from the key agreement of this opener's ephemeral
    // key. Such rows outlive the session: the agreement stays an old one.
    QCoro::Task<bool> hasAdoptedAgreement(QString peerDeviceId, QByteArray ephemeralPublicKey);
    // A session opened from a received key agreement, the keys its first message skipped over,
    // and the agreement remembered, in one transaction. The agreement is kept apart from the
    // session row, whose fields all go into the headers this device sends.
    QCoro::Task<> saveAdoptedSession(StoredRatchetSession session, QMap<quint32, SecretBytes> skippedKeys,
                                     QByteArray ephemeralPublicKey);

    // Everything one authenticated message changes, in one transaction: the session (none: left
    // as stored), the keys of the messages it skipped over, and the saved key it used (deleted).
    QCoro::Task<> saveReceivedMessage(QString peerDeviceId, std::optional<StoredRatchetSession> session,
                                      QMap<quint32, SecretBytes> skippedKeys, std::optional<quint32> usedSkippedKey);

private:
    static LocalE2eIdentity _rowToIdentity(const SqliteStatement &row);
    static LocalOneTimePrekey _rowToOneTimePrekey(const SqliteStatement &row);
    static StoredRatchetSession _rowToRatchetSession(const SqliteStatement &row);
    static StoredSkippedMessageKey _rowToSkippedMessageKey(const SqliteStatement &row);

    LocalDatabase &_database;
};
