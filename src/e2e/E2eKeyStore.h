#pragma once

#include "crypto/SecretBytes.h"
#include "db/ReadCopyId.h"
#include "e2e/E2eKeyFacts.h"
#include "e2e/LocalE2eIdentity.h"
#include "e2e/LocalOneTimePrekey.h"
#include "e2e/StoredRatchetSession.h"
#include "e2e/SkippedKeyId.h"
#include "e2e/StoredSkippedMessageKey.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class LocalDatabase;
class SqliteConnection;
class SqliteStatement;

// All end-to-end key material of this device, in the e2e tables of the profile database: its
// identity, its one-time prekeys, one ratchet session per other device and the saved keys of
// skipped messages, and the plaintexts of copies read whose messages are not stored yet; besides
// them, the key agreements this device took up as the answering side, as rows of the schema's
// key-value table. Plain data access: it makes no keys and takes no
// decisions. Every write replaces whole rows; every operation of several statements runs in one
// transaction.
//
// A step (read, update) is one job on the database worker: the caller's function runs there
// with a Reader, so whatever it decides from the rows it read is written in the same
// transaction, and one round trip serves the whole step. The function must touch nothing but
// its own captures and the reader: it runs on another thread.
//
// The store also remembers a few facts from its own reads and writes (E2eKeyFacts). Only the
// known...() questions and devicesWithUsableSessions answer from them; every other read goes to
// the database.
class E2eKeyStore
{
public:
    // The reads of one step, on the database worker inside that step's job.
    class Reader
    {
    public:
        std::optional<StoredRatchetSession> ratchetSession(const QString &peerDeviceId) const;
        QList<StoredRatchetSession> ratchetSessionsForUser(const QString &uin) const;
        std::optional<StoredSkippedMessageKey> skippedMessageKey(const QString &peerDeviceId, const SkippedKeyId &id) const;
        // The plaintext kept of a copy read before (see ReadCopyId).
        std::optional<SecretBytes> readCopy(const ReadCopyId &id) const;
        std::optional<LocalOneTimePrekey> oneTimePrekey(quint32 prekeyId) const;
        bool hasAdoptedAgreement(const QString &peerDeviceId, const QByteArray &ephemeralPublicKey) const;
        // Every device with a session this device keeps, from one look at every session row.
        QSet<QString> usableSessionDevices() const;

    private:
        friend class E2eKeyStore;
        // What the step's reads tell the facts.
        struct Seen
        {
            // Each session read, or its absence.
            QList<std::pair<QString, E2eKeyFacts::SessionFact>> sessions;
            // Every session row was read: a device not among `sessions` has none.
            bool allSessions = false;
        };

        explicit Reader(SqliteConnection &db) : _db(db) {}

        SqliteConnection &_db;
        mutable Seen _seen;
    };

    // Everything one step changes, written together in one transaction in this order.
    struct Writes
    {
        // Marked consumed.
        std::optional<quint32> consumedPrekey;
        // The device that the skipped keys, the used key and the adopted agreement belong to.
        QString peerDeviceId;
        QMap<SkippedKeyId, SecretBytes> skippedKeys;
        // Deleted.
        std::optional<SkippedKeyId> usedSkippedKey;
        // Only sessions of devices the step was declared to write.
        QList<StoredRatchetSession> sessions;
        // Remembered as taken up from this opener's ephemeral key (see hasAdoptedAgreement).
        std::optional<QByteArray> adoptedAgreement;
        // The plaintext of the copy whose key the step spends, kept until its message is stored.
        // Kept ones older than ReadCopyId::keptFor go with it: their messages will not come.
        std::optional<std::pair<ReadCopyId, SecretBytes>> readCopy;
    };

    template<typename T>
    struct Step
    {
        T result;
        Writes writes;
    };

    explicit E2eKeyStore(LocalDatabase &database) : _database(database) {}

    // One job of reads.
    template<typename T>
    QCoro::Task<T> read(std::function<T(const Reader &)> step)
    {
        auto result = std::make_shared<std::optional<T>>();
        std::function<void(const Reader &)> run = [step = std::move(step), result](const Reader &reader) {
            result->emplace(step(reader));
        };
        co_await _read(std::move(run));
        co_return std::move(**result);
    }

    // One job of reads and the writes they lead to, in one transaction; a step that throws
    // writes nothing. `sessionDevices` names every device whose session the step may write.
    template<typename T>
    QCoro::Task<T> update(QStringList sessionDevices, std::function<Step<T>(const Reader &)> step)
    {
        auto result = std::make_shared<std::optional<T>>();
        std::function<Writes(const Reader &)> run = [step = std::move(step), result](const Reader &reader) {
            Step<T> done = step(reader);
            result->emplace(std::move(done.result));
            return std::move(done.writes);
        };
        co_await _update(std::move(sessionDevices), std::move(run));
        co_return std::move(**result);
    }

    // Steps one after another in one job and one transaction, each reading what the steps before
    // it wrote, for as long as `step` gives one; gives the steps' results in order. When a step
    // throws, nothing of any of them is written. `sessionDevices` as for update.
    template<typename T>
    QCoro::Task<QList<T>> updateWhile(QStringList sessionDevices,
                                      std::function<std::optional<Step<T>>(const Reader &)> step)
    {
        auto results = std::make_shared<QList<T>>();
        std::function<std::optional<Writes>(const Reader &)> next =
            [step = std::move(step), results](const Reader &reader) -> std::optional<Writes> {
            std::optional<Step<T>> done = step(reader);
            if (!done) {
                return std::nullopt;
            }
            results->append(std::move(done->result));
            return std::move(done->writes);
        };
        co_await _updateSteps(std::move(sessionDevices), std::move(next));
        QList<T> held = std::move(*results);
        co_return held;
    }

    // Answers from what this store last read or wrote, without a job; false or none when it does
    // not know. Each still fails with the state error when the database is not open.
    std::optional<LocalE2eIdentity> knownIdentity(const QString &deviceId);
    bool knowsNoUnuploadedPrekeys();
    // Whether the device has a session this device keeps (one with a peer UIN); none when the
    // facts do not tell, as while a write of that session is under way.
    std::optional<bool> knownUsableSession(const QString &peerDeviceId);
    // The identity keys of the stored sessions of the UIN (see getRatchetSessionsForUser); none
    // when the facts do not tell.
    std::optional<QList<QByteArray>> knownIdentityKeysOfUser(const QString &uin);
    // The devices among `peerDeviceIds` that have a session this device keeps: from the facts,
    // or when they do not tell for all of them, from one read of every session row.
    QCoro::Task<QStringList> devicesWithUsableSessions(QStringList peerDeviceIds);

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
    // In one transaction; nothing for none.
    QCoro::Task<> saveRatchetSessions(QList<StoredRatchetSession> sessions);
    // The session and the skipped keys kept for it.
    QCoro::Task<> deleteRatchetSession(QString peerDeviceId);

    QCoro::Task<> saveSkippedMessageKeys(QString peerDeviceId, QMap<SkippedKeyId, SecretBytes> keys);
    // Reads and deletes.
    QCoro::Task<std::optional<StoredSkippedMessageKey>> takeSkippedMessageKey(QString peerDeviceId, SkippedKeyId id);
    // Reads without deleting: a key is deleted only once its message has authenticated.
    QCoro::Task<std::optional<StoredSkippedMessageKey>> getSkippedMessageKey(QString peerDeviceId, SkippedKeyId id);

    // Whether a session was once opened here from the key agreement of this opener's ephemeral
    // key. Such rows outlive the session: the agreement stays an old one.
    QCoro::Task<bool> hasAdoptedAgreement(QString peerDeviceId, QByteArray ephemeralPublicKey);
    // A session opened from a received key agreement, the keys its first message skipped over,
    // and the agreement remembered, in one transaction. The agreement is kept apart from the
    // session row, whose fields all go into the headers this device sends.
    QCoro::Task<> saveAdoptedSession(StoredRatchetSession session, QMap<SkippedKeyId, SecretBytes> skippedKeys,
                                     QByteArray ephemeralPublicKey);

    // Everything one authenticated message changes, in one transaction: the session (none: left
    // as stored), the keys of the messages it skipped over, and the saved key it used (deleted).
    QCoro::Task<> saveReceivedMessage(QString peerDeviceId, std::optional<StoredRatchetSession> session,
                                      QMap<SkippedKeyId, SecretBytes> skippedKeys,
                                      std::optional<SkippedKeyId> usedSkippedKey);

private:
    QCoro::Task<> _read(std::function<void(const Reader &)> step);
    QCoro::Task<> _update(QStringList sessionDevices, std::function<Writes(const Reader &)> step);
    // Runs `next` until it gives no writes, writing each step's before the next one reads.
    QCoro::Task<> _updateSteps(QStringList sessionDevices, std::function<std::optional<Writes>(const Reader &)> next);
    // The writes of a step decided here, as one transaction.
    QCoro::Task<> _write(Writes writes);
    void _learn(quint64 ticket, const Reader::Seen &seen);

    static LocalE2eIdentity _rowToIdentity(const SqliteStatement &row);
    static LocalOneTimePrekey _rowToOneTimePrekey(const SqliteStatement &row);
    static StoredRatchetSession _rowToRatchetSession(const SqliteStatement &row);
    static StoredSkippedMessageKey _rowToSkippedMessageKey(const SqliteStatement &row);

    LocalDatabase &_database;
    E2eKeyFacts _facts;
};
