/*
 * Runs reads and writes of the key tables as jobs on the open database and keeps the in-memory
 * facts in step with them. Read steps go through _read and deciding or writing steps through
 * _updateSteps: each gets a ticket from _facts, runs a function against a Reader, and afterwards
 * teaches the facts what was seen and written. A Writes value carries the changes of one step,
 * which writeAll applies inside the step's transaction. A write of something the facts cover must
 * be announced before its job is posted and its value reported only after the job succeeded.
 */
#include "e2e/E2eKeyStore.h"

#include "db/ExpiredRows.h"
#include "db/LocalDatabase.h"
#include "db/SqliteDatabase.h"
#include "db/StoredValues.h"
#include "platform/Clock.h"

#include <QSet>
#include <QStringList>

#include <stdexcept>

namespace {

QDateTime fromMs(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// Hands the column's bytes over to SecretBytes, so the callers never hold the key as a plain
// QByteArray.
SecretBytes secretBlob(const SqliteStatement &row, const char *name)
{
    QByteArray bytes = row.blob(name);
    return SecretBytes::takeAndWipe(bytes);
}

// A NULL column stays none and is not turned into an empty key, so a session without a sending or
// receiving chain reads back as it was saved.
std::optional<SecretBytes> optionalSecretBlob(const SqliteStatement &row, const char *name)
{
    std::optional<QByteArray> bytes = row.optionalBlob(name);
    if (!bytes) {
        return std::nullopt;
    }
    return SecretBytes::takeAndWipe(*bytes);
}

std::optional<QByteArray> secretBytes(const std::optional<SecretBytes> &secret)
{
    return secret ? std::optional<QByteArray>(secret->toByteArray()) : std::nullopt;
}

// Widened through qint64 because SQLite integers are signed 64-bit: an id such as 3000000000 would
// turn negative in a 32-bit int.
std::optional<qint64> optionalId(const std::optional<quint32> &id)
{
    return id ? std::optional<qint64>(qint64(*id)) : std::nullopt;
}

std::optional<quint32> readOptionalId(const SqliteStatement &row, const char *name)
{
    const std::optional<qint64> value = row.optionalInteger(name);
    return value ? std::optional<quint32>(quint32(*value)) : std::nullopt;
}

// The values are bound in the order of the column list, so a new column has to be added to the
// list, the placeholders and the bind call together, and to _rowToIdentity for reading it back.
void writeIdentity(SqliteConnection &db, const LocalE2eIdentity &identity)
{
    auto statement = db.query(
        "INSERT OR REPLACE INTO e2e_identity (device_id, identity_public_key, identity_private_key, "
        "identity_agreement_public_key, identity_agreement_private_key, signed_prekey_public, "
        "signed_prekey_private, signed_prekey_signature, signed_prekey_id, next_one_time_prekey_id, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    statement->bind(identity.deviceId, identity.identityPublicKey, identity.identityPrivateKey.toByteArray(),
                    identity.identityAgreementPublicKey, identity.identityAgreementPrivateKey.toByteArray(),
                    identity.signedPrekeyPublic, identity.signedPrekeyPrivate.toByteArray(),
                    identity.signedPrekeySignature, qint64(identity.signedPrekeyId),
                    qint64(identity.nextOneTimePrekeyId), StoredValues::toMs(identity.updatedAt));
    statement->execute();
}

// Writes the uploaded and consumed flags as the passed prekeys hold them, so saving an old copy of
// a prekey again would undo a mark made since. It opens no transaction; the callers wrap it in
// one.
void writePrekeys(SqliteConnection &db, const QList<LocalOneTimePrekey> &prekeys)
{
    for (const LocalOneTimePrekey &prekey : prekeys) {
        auto statement = db.query("INSERT OR REPLACE INTO e2e_one_time_prekeys (prekey_id, public_key, "
                                  "private_key, uploaded, consumed, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        statement->bind(qint64(prekey.prekeyId), prekey.publicKey, prekey.privateKey.toByteArray(), prekey.uploaded,
                        prekey.consumed, StoredValues::toMs(prekey.createdAt));
        statement->execute();
    }
}

// Replaces the whole row instead of updating single columns: every field comes from the passed
// session, createdAt too, so the caller must pass a complete session and not just what changed.
void writeSession(SqliteConnection &db, const StoredRatchetSession &s)
{
    auto statement = db.query(
        "INSERT OR REPLACE INTO e2e_ratchet_sessions (peer_device_id, peer_user_uin, peer_identity_key, root_key, "
        "sending_chain_key, receiving_chain_key, sending_counter, receiving_counter, previous_counter, "
        "needs_sending_ratchet, pending_initial_message, initiator_ephemeral_public_key, peer_signed_prekey_id, "
        "peer_one_time_prekey_id, local_ratchet_public_key, local_ratchet_private_key, remote_ratchet_public_key, "
        "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
        "?18, ?19)");
    statement->bind(s.peerDeviceId, s.peerUserUin, s.peerIdentityKey, s.rootKey.toByteArray(),
                    secretBytes(s.sendingChainKey), secretBytes(s.receivingChainKey), qint64(s.sendingCounter),
                    qint64(s.receivingCounter), qint64(s.previousCounter), s.needsSendingRatchet,
                    s.pendingInitialMessage, s.initiatorEphemeralPublicKey, optionalId(s.peerSignedPrekeyId),
                    optionalId(s.peerOneTimePrekeyId), s.localRatchetPublicKey, secretBytes(s.localRatchetPrivateKey),
                    s.remoteRatchetPublicKey, StoredValues::toMs(s.createdAt), StoredValues::toMs(s.updatedAt));
    statement->execute();
}

// A saved key is found again by device, ratchet public key and counter together. The counter alone
// would not do, because the same number can occur under different ratchet keys.
void writeSkippedKeys(SqliteConnection &db, const QString &peerDeviceId, const QMap<SkippedKeyId, SecretBytes> &keys,
                      qint64 createdAt)
{
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it) {
        auto statement = db.query("INSERT OR REPLACE INTO e2e_skipped_message_keys (peer_device_id, ratchet_public_key, "
                                  "counter, message_key, created_at) VALUES (?1, ?2, ?3, ?4, ?5)");
        statement->bind(peerDeviceId, it.key().chain, qint64(it.key().counter), it.value().toByteArray(), createdAt);
        statement->execute();
    }
}

// Deleting a key that is not there changes no row and is no error.
void deleteSkippedKey(SqliteConnection &db, const QString &peerDeviceId, const SkippedKeyId &id)
{
    auto statement = db.query("DELETE FROM e2e_skipped_message_keys WHERE peer_device_id = ?1 "
                              "AND ratchet_public_key = ?2 AND counter = ?3");
    statement->bind(peerDeviceId, id.chain, qint64(id.counter));
    statement->execute();
}

// The row is marked and kept, not deleted: E2eInboundDecryption reads the flag of the prekey a
// header names to tell a new agreement from one whose prekey was already spent. An unknown id
// updates nothing.
void writeConsumedPrekey(SqliteConnection &db, quint32 prekeyId)
{
    auto statement = db.query("UPDATE e2e_one_time_prekeys SET consumed = 1 WHERE prekey_id = ?1");
    statement->bind(qint64(prekeyId));
    statement->execute();
}

// One row of the key-value table per agreement taken up, named by the opener's device and
// ephemeral key; the value is when it was taken up.
QString adoptedAgreementKey(const QString &peerDeviceId, const QByteArray &ephemeralPublicKey)
{
    // The two-argument arg fills both places in one pass, so a "%2" inside the device id would not
    // be replaced. Hex keeps the binary key readable as text: 32 bytes become 64 characters.
    return QStringLiteral("e2e.adoptedAgreement:%1:%2")
        .arg(peerDeviceId, QString::fromLatin1(ephemeralPublicKey.toHex()));
}

// hasAdoptedAgreement asks only whether the row exists; the time stored as its value plays no part
// in that answer.
void writeAdoptedAgreement(SqliteConnection &db, const QString &peerDeviceId, const QByteArray &ephemeralPublicKey,
                           qint64 now)
{
    auto statement = db.query("INSERT OR REPLACE INTO sync_state (key, value) VALUES (?1, ?2)");
    statement->bind(adoptedAgreementKey(peerDeviceId, ephemeralPublicKey), QString::number(now));
    statement->execute();
}

void writeReadCopy(SqliteConnection &db, const ReadCopyId &id, const SecretBytes &plaintext, qint64 now)
{
    // Expired copies are cleared whenever a new one is kept, before the insert, so the purge never
    // meets the row written below.
    ExpiredRows::purgeReadCopies(db, now);
    auto statement = db.query("INSERT OR REPLACE INTO e2e_read_copies (peer_device_id, ciphertext_digest, plaintext, "
                              "read_at, conversation_id, message_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    statement->bind(id.senderDeviceId, id.ciphertextDigest, plaintext.toByteArray(), now, id.conversationId,
                    id.messageId);
    statement->execute();
}

void writeAll(SqliteConnection &db, const E2eKeyStore::Writes &writes, qint64 now)
{
    if (writes.consumedPrekey) {
        writeConsumedPrekey(db, *writes.consumedPrekey);
    }
    writeSkippedKeys(db, writes.peerDeviceId, writes.skippedKeys, now);
    // Comes after the new keys are saved: a key that is in both sets ends up deleted.
    if (writes.usedSkippedKey) {
        deleteSkippedKey(db, writes.peerDeviceId, *writes.usedSkippedKey);
    }
    for (const StoredRatchetSession &session : writes.sessions) {
        writeSession(db, session);
    }
    if (writes.adoptedAgreement) {
        writeAdoptedAgreement(db, writes.peerDeviceId, *writes.adoptedAgreement, now);
    }
    if (writes.readCopy) {
        writeReadCopy(db, writes.readCopy->first, writes.readCopy->second, now);
    }
}

using SessionFact = E2eKeyFacts::SessionFact;

QStringList sessionDevicesOf(const E2eKeyStore::Writes &writes)
{
    QStringList devices;
    for (const StoredRatchetSession &session : writes.sessions) {
        devices.append(session.peerDeviceId);
    }
    return devices;
}

} // namespace

// Reads ----------------------------------------------------------------------------------------

std::optional<StoredRatchetSession> E2eKeyStore::Reader::ratchetSession(const QString &peerDeviceId) const
{
    auto row = _db.query("SELECT * FROM e2e_ratchet_sessions WHERE peer_device_id = ?1");
    row->bind(peerDeviceId);
    if (!row->step()) {
        // A missing row is a finding too: the default fact says that nothing is stored, so
        // usableSession can later answer false instead of not known.
        _seen.sessions.append({peerDeviceId, SessionFact()});
        return std::nullopt;
    }
    StoredRatchetSession session = _rowToRatchetSession(*row);
    _seen.sessions.append({peerDeviceId, SessionFact::of(session)});
    return session;
}

// Records a fact for each row it returns. An empty result teaches nothing, since it names no
// device, and _seen.allSessions stays untouched because rows of other users were not looked at.
QList<StoredRatchetSession> E2eKeyStore::Reader::ratchetSessionsForUser(const QString &uin) const
{
    QList<StoredRatchetSession> sessions;
    auto row = _db.query("SELECT * FROM e2e_ratchet_sessions WHERE peer_user_uin = ?1 ORDER BY peer_device_id ASC");
    row->bind(uin);
    while (row->step()) {
        sessions.append(_rowToRatchetSession(*row));
        _seen.sessions.append({sessions.last().peerDeviceId, SessionFact::of(sessions.last())});
    }
    return sessions;
}

std::optional<StoredSkippedMessageKey> E2eKeyStore::Reader::skippedMessageKey(const QString &peerDeviceId,
                                                                              const SkippedKeyId &id) const
{
    auto row = _db.query("SELECT * FROM e2e_skipped_message_keys WHERE peer_device_id = ?1 "
                         "AND ratchet_public_key = ?2 AND counter = ?3");
    row->bind(peerDeviceId, id.chain, qint64(id.counter));
    if (!row->step()) {
        return std::nullopt;
    }
    return _rowToSkippedMessageKey(*row);
}

std::optional<SecretBytes> E2eKeyStore::Reader::readCopy(const ReadCopyId &id) const
{
    // Only for the message it was kept for: the same ciphertext brought as another message, or into
    // another conversation, must pass the ratchet's own check, which it fails. A copy kept before
    // copies named their message names none.
    auto row = _db.query("SELECT plaintext FROM e2e_read_copies WHERE peer_device_id = ?1 AND ciphertext_digest = ?2 "
                         "AND (conversation_id IS NULL OR (conversation_id = ?3 AND message_id IS ?4))");
    // The message id may be none. The query compares it with IS, which matches NULL with NULL
    // where = would not, so a copy kept without a message id is found again by a reader that has
    // none either.
    row->bind(id.senderDeviceId, id.ciphertextDigest, id.conversationId, id.messageId);
    if (!row->step()) {
        return std::nullopt;
    }
    return secretBlob(*row, "plaintext");
}

// Returns consumed prekeys as well. The caller has to look at the flag, as the inbound decryption
// does when it judges whether a rebuilt session is new.
std::optional<LocalOneTimePrekey> E2eKeyStore::Reader::oneTimePrekey(quint32 prekeyId) const
{
    auto row = _db.query("SELECT * FROM e2e_one_time_prekeys WHERE prekey_id = ?1");
    row->bind(qint64(prekeyId));
    if (!row->step()) {
        return std::nullopt;
    }
    return _rowToOneTimePrekey(*row);
}

bool E2eKeyStore::Reader::hasAdoptedAgreement(const QString &peerDeviceId, const QByteArray &ephemeralPublicKey) const
{
    auto row = _db.query("SELECT 1 FROM sync_state WHERE key = ?1");
    row->bind(adoptedAgreementKey(peerDeviceId, ephemeralPublicKey));
    return row->step();
}

// Reads two columns of each row and no key material. The facts it records therefore carry no
// identity key, and identityKeysOfUser answers none for a user while such a fact stands for one of
// their devices.
QSet<QString> E2eKeyStore::Reader::usableSessionDevices() const
{
    QSet<QString> devices;
    auto row = _db.query("SELECT peer_device_id, peer_user_uin FROM e2e_ratchet_sessions");
    while (row->step()) {
        const QString device = row->text("peer_device_id");
        const SessionFact fact{true, row->optionalText("peer_user_uin").value_or(QString()), std::nullopt};
        _seen.sessions.append({device, fact});
        // A row without a peer UIN is still recorded as stored but is left out of the result.
        if (fact.usable()) {
            devices.insert(device);
        }
    }
    // Set only after the loop has run to its end, because it lets the facts conclude that a device
    // not listed here has no session.
    _seen.allSessions = true;
    return devices;
}

// Steps and facts ------------------------------------------------------------------------------

QCoro::Task<> E2eKeyStore::_read(std::function<void(const Reader &)> step)
{
    // The ticket and the job must use the same database handle. If another database is opened and
    // the facts move to it while the job runs, this ticket counts as old and what the job saw is
    // dropped. The local pointer also keeps the database object alive across the co_await.
    const std::shared_ptr<SqliteDatabase> open = _database.db();
    const quint64 ticket = _facts.post(open);
    auto job = open->run([step = std::move(step)](SqliteConnection &connection) {
        // The Reader lives only as long as the job. What it saw goes back by value and is taught
        // after the co_await, because the facts belong to the main thread.
        const Reader reader(connection);
        step(reader);
        return reader._seen;
    });
    const Reader::Seen seen = co_await job;
    _learn(ticket, seen);
}

// Runs a step exactly once by turning it into the repeating form _updateSteps expects: the first
// call gives the step's writes, the second gives none and ends the loop.
QCoro::Task<> E2eKeyStore::_update(QStringList sessionDevices, std::function<Writes(const Reader &)> step)
{
    // The flag is shared because std::function may be copied and the lambda cannot change its own
    // captures; each copy then sees the same flag.
    auto taken = std::make_shared<bool>(false);
    std::function<std::optional<Writes>(const Reader &)> once =
        [step = std::move(step), taken](const Reader &reader) -> std::optional<Writes> {
        if (*taken) {
            return std::nullopt;
        }
        *taken = true;
        return step(reader);
    };
    co_await _updateSteps(std::move(sessionDevices), std::move(once));
}

// Calls next until it gives none and writes each result before the following call, all in one
// transaction. A later step therefore reads what an earlier one changed, such as the session
// advanced by the previous message. Each device whose session a step may write has to be in
// sessionDevices, since the facts about it are forgotten before the job is posted.
QCoro::Task<> E2eKeyStore::_updateSteps(QStringList sessionDevices,
                                        std::function<std::optional<Writes>(const Reader &)> next)
{
    const std::shared_ptr<SqliteDatabase> open = _database.db();
    const quint64 ticket = _facts.post(open);
    for (const QString &device : sessionDevices) {
        // If the job fails, the code after the co_await does not run and these devices stay not
        // known, so the next question about them goes to the database.
        _facts.sessionWriting(ticket, device);
    }
    // One time for all steps of the job, so the rows they write carry the same stamp.
    const qint64 now = Clock::instance().nowMs();
    struct Outcome
    {
        Reader::Seen seen;
        QList<std::pair<QString, SessionFact>> written;
    };
    auto job = open->run([next = std::move(next), declared = sessionDevices, now](SqliteConnection &connection) {
        return connection.transaction([&] {
            // One Reader serves all the steps, so its record gathers the reads of the whole
            // transaction.
            const Reader reader(connection);
            Outcome outcome;
            while (const std::optional<Writes> writes = next(reader)) {
                for (const StoredRatchetSession &session : writes->sessions) {
                    // What the facts were not told about could stay known wrongly.
                    if (!declared.contains(session.peerDeviceId)) {
                        throw std::logic_error("a key store step wrote a session it did not declare");
                    }
                    // Only noted here and taught after the job has ended; a throw further on must
                    // not leave a fact about a session that was not stored.
                    outcome.written.append({session.peerDeviceId, SessionFact::of(session)});
                }
                writeAll(connection, *writes, now);
            }
            outcome.seen = reader._seen;
            return outcome;
        });
    });
    const Outcome outcome = co_await job;
    // Reads are taught first and cannot disturb the written values. With ticket 5, sessionWriting
    // set the last write to 5, so a read of 5 is not newer and is ignored, while sessionWritten of
    // 5 matches and sets the value.
    _learn(ticket, outcome.seen);
    // A declared device for which no step wrote a session is not in this list and stays not known
    // until the next read. For a device written twice, the later session wins.
    for (const auto &[device, fact] : outcome.written) {
        _facts.sessionWritten(ticket, device, fact);
    }
}

void E2eKeyStore::_learn(quint64 ticket, const Reader::Seen &seen)
{
    QSet<QString> devices;
    // The set may also hold devices that were looked up and had no row. That does no harm, as
    // sessionRead has just been told so about each of them.
    for (const auto &[device, fact] : seen.sessions) {
        _facts.sessionRead(ticket, device, fact);
        devices.insert(device);
    }
    // Comes after the single facts, so that devices with a row already have their entry when the
    // facts start to treat an unmentioned device as having no session.
    if (seen.allSessions) {
        _facts.allSessionsRead(ticket, devices);
    }
}

QCoro::Task<> E2eKeyStore::_write(Writes writes)
{
    // Taken from the writes themselves, so the declared devices match the written ones. It has to
    // happen before writes is moved into the step below.
    const QStringList devices = sessionDevicesOf(writes);
    // Ignores the Reader, as the changes were decided beforehand. A caller whose decision depends
    // on stored rows should use _update with a step that reads them in the transaction.
    std::function<Writes(const Reader &)> step = [writes = std::move(writes)](const Reader &) { return writes; };
    co_await _update(devices, std::move(step));
}

// None means either that no identity is stored or that it is not known; getIdentity tells the two
// apart.
std::optional<LocalE2eIdentity> E2eKeyStore::knownIdentity(const QString &deviceId)
{
    // Called before asking, as in the other known methods, so that a reopened or replaced database
    // is not answered for with facts about the former one.
    _facts.use(_database.db());
    return _facts.identity(deviceId);
}

bool E2eKeyStore::knowsNoUnuploadedPrekeys()
{
    _facts.use(_database.db());
    return _facts.noUnuploadedPrekeys();
}

// None, unlike false, means the facts cannot tell, for instance while a write of that session is
// under way.
std::optional<bool> E2eKeyStore::knownUsableSession(const QString &peerDeviceId)
{
    _facts.use(_database.db());
    return _facts.usableSession(peerDeviceId);
}

std::optional<QList<QByteArray>> E2eKeyStore::knownIdentityKeysOfUser(const QString &uin)
{
    _facts.use(_database.db());
    return _facts.identityKeysOfUser(uin);
}

// Answers from the facts when they cover every asked device. A single unknown one sends the whole
// question to the database, whose result replaces the partial set. That read covers all session
// rows, so the next call can usually do without one.
QCoro::Task<QStringList> E2eKeyStore::devicesWithUsableSessions(QStringList peerDeviceIds)
{
    QSet<QString> usable;
    bool allKnown = true;
    for (const QString &device : peerDeviceIds) {
        const std::optional<bool> known = knownUsableSession(device);
        allKnown = allKnown && known.has_value();
        if (known.value_or(false)) {
            usable.insert(device);
        }
    }
    if (!allKnown) {
        std::function<QSet<QString>(const Reader &)> readAll = [](const Reader &reader) {
            return reader.usableSessionDevices();
        };
        usable = co_await read(std::move(readAll));
    }
    QStringList ordered;
    // Keeps the caller's order and drops repeats: asked for B, A, B, C with sessions for A and B,
    // the result is B, A.
    for (const QString &device : peerDeviceIds) {
        if (usable.contains(device) && !ordered.contains(device)) {
            ordered.append(device);
        }
    }
    co_return ordered;
}

// Identity and prekeys -------------------------------------------------------------------------

QCoro::Task<std::optional<LocalE2eIdentity>> E2eKeyStore::getIdentity(QString deviceId)
{
    // Unlike the session reads this one has its own job, because a Reader does not record
    // identities; the result is reported to the facts directly below.
    const std::shared_ptr<SqliteDatabase> open = _database.db();
    const quint64 ticket = _facts.post(open);
    auto job = open->run([deviceId](SqliteConnection &db) -> std::optional<LocalE2eIdentity> {
        auto row = db.query("SELECT * FROM e2e_identity WHERE device_id = ?1 LIMIT 1");
        row->bind(deviceId);
        if (!row->step()) {
            return std::nullopt;
        }
        // A row from before the agreement keys existed: the device needs a whole new identity.
        if (!row->holdsBlob("identity_agreement_public_key") || !row->holdsBlob("identity_agreement_private_key")) {
            return std::nullopt;
        }
        return _rowToIdentity(*row);
    });
    std::optional<LocalE2eIdentity> identity = co_await job;
    // A missing identity is passed on as none, which the facts cannot tell from not known, so the
    // next caller will read the database again.
    _facts.identityRead(ticket, deviceId, identity);
    co_return identity;
}

QCoro::Task<> E2eKeyStore::saveIdentity(LocalE2eIdentity identity)
{
    const std::shared_ptr<SqliteDatabase> open = _database.db();
    const quint64 ticket = _facts.post(open);
    // Forgotten before the job is posted, so knownIdentity does not give the old identity while
    // the new one is being written. It is learnt again only after success.
    _facts.identityWriting(ticket, identity.deviceId);
    auto job = open->run([identity](SqliteConnection &db) { writeIdentity(db, identity); });
    co_await job;
    _facts.identityWritten(ticket, identity);
}

QCoro::Task<> E2eKeyStore::saveOneTimePrekeys(QList<LocalOneTimePrekey> prekeys)
{
    // Returns before a ticket is taken; otherwise an empty save would forget the prekey fact for
    // nothing.
    if (prekeys.isEmpty()) {
        co_return;
    }
    const std::shared_ptr<SqliteDatabase> open = _database.db();
    _facts.prekeysWriting(_facts.post(open));
    // The transaction makes a batch of, say, 100 prekeys appear as a whole or not at all.
    auto job = open->run(
        [prekeys = std::move(prekeys)](SqliteConnection &db) { db.transaction([&] { writePrekeys(db, prekeys); }); });
    co_await job;
}

// Stores both in one transaction, because the identity's nextOneTimePrekeyId counts on the prekeys
// being there: a first identity says 101 and belongs with prekeys 1 to 100. One ticket covers both
// announcements, as they are one job.
QCoro::Task<> E2eKeyStore::saveIdentityAndPrekeys(LocalE2eIdentity identity, QList<LocalOneTimePrekey> prekeys)
{
    const std::shared_ptr<SqliteDatabase> open = _database.db();
    const quint64 ticket = _facts.post(open);
    _facts.identityWriting(ticket, identity.deviceId);
    _facts.prekeysWriting(ticket);
    auto job = open->run([identity, prekeys = std::move(prekeys)](SqliteConnection &db) {
        db.transaction([&] {
            writePrekeys(db, prekeys);
            writeIdentity(db, identity);
        });
    });
    co_await job;
    _facts.identityWritten(ticket, identity);
}

QCoro::Task<QList<LocalOneTimePrekey>> E2eKeyStore::getUnuploadedOneTimePrekeys(int limit)
{
    const std::shared_ptr<SqliteDatabase> open = _database.db();
    const quint64 ticket = _facts.post(open);
    auto job = open->run([limit](SqliteConnection &db) {
        QList<LocalOneTimePrekey> prekeys;
        // Lowest ids first, so repeated calls with a small limit work through the waiting prekeys
        // in order. Consumed ones are left out even if they were never marked as uploaded.
        auto row = db.query("SELECT * FROM e2e_one_time_prekeys WHERE uploaded = 0 AND consumed = 0 "
                            "ORDER BY prekey_id ASC LIMIT ?1");
        row->bind(limit);
        while (row->step()) {
            prekeys.append(_rowToOneTimePrekey(*row));
        }
        return prekeys;
    });
    QList<LocalOneTimePrekey> prekeys = co_await job;
    // With limit 0 the result is empty whatever the table holds, which must not be taught as "none
    // waits". One row is enough to know that some do.
    if (limit > 0) {
        _facts.unuploadedPrekeysRead(ticket, prekeys.isEmpty());
    }
    co_return prekeys;
}

QCoro::Task<> E2eKeyStore::markOneTimePrekeysUploaded(QList<quint32> prekeyIds)
{
    if (prekeyIds.isEmpty()) {
        co_return;
    }
    // No ticket is needed: marking prekeys as uploaded can only lower the number still waiting, so
    // a known "none waits" stays true.
    auto job = _database.db()->run([prekeyIds = std::move(prekeyIds)](SqliteConnection &db) {
        QStringList placeholders;
        placeholders.reserve(prekeyIds.size());
        for (qsizetype i = 0; i < prekeyIds.size(); ++i) {
            // One placeholder per id, since SQL has no list parameter: three ids give "?, ?, ?".
            // Only question marks enter the statement text; the ids are bound.
            placeholders.append(QStringLiteral("?"));
        }
        auto statement = db.query("UPDATE e2e_one_time_prekeys SET uploaded = 1 WHERE prekey_id IN ("
                                  + placeholders.join(QStringLiteral(", ")).toUtf8() + ")");
        for (qsizetype i = 0; i < prekeyIds.size(); ++i) {
            // Plain question marks are numbered from 1, left to right, hence i + 1.
            statement->bindAt(int(i + 1), qint64(prekeyIds[i]));
        }
        statement->execute();
    });
    co_await job;
}

QCoro::Task<std::optional<LocalOneTimePrekey>> E2eKeyStore::getOneTimePrekey(quint32 prekeyId)
{
    std::function<std::optional<LocalOneTimePrekey>(const Reader &)> step = [prekeyId](const Reader &reader) {
        return reader.oneTimePrekey(prekeyId);
    };
    co_return co_await read(std::move(step));
}

QCoro::Task<> E2eKeyStore::markOneTimePrekeyConsumed(quint32 prekeyId)
{
    // As with the upload mark, this can only take a prekey out of the waiting ones, so the facts
    // need no notice.
    auto job = _database.db()->run([prekeyId](SqliteConnection &db) { writeConsumedPrekey(db, prekeyId); });
    co_await job;
}

// Sessions -------------------------------------------------------------------------------------

QCoro::Task<std::optional<StoredRatchetSession>> E2eKeyStore::getRatchetSession(QString peerDeviceId)
{
    // The device id is captured by value because the lambda runs on the worker, later than this
    // line. Found or not, the session also teaches the facts.
    std::function<std::optional<StoredRatchetSession>(const Reader &)> step = [peerDeviceId](const Reader &reader) {
        return reader.ratchetSession(peerDeviceId);
    };
    co_return co_await read(std::move(step));
}

QCoro::Task<QList<StoredRatchetSession>> E2eKeyStore::getRatchetSessionsForUser(QString uin)
{
    std::function<QList<StoredRatchetSession>(const Reader &)> step = [uin](const Reader &reader) {
        return reader.ratchetSessionsForUser(uin);
    };
    co_return co_await read(std::move(step));
}

QCoro::Task<> E2eKeyStore::saveRatchetSession(StoredRatchetSession session)
{
    Writes writes;
    // writes.peerDeviceId is left unset, which is enough here: the session row takes its device
    // from the session, and there are no skipped keys to file.
    writes.sessions.append(std::move(session));
    co_await _write(std::move(writes));
}

// Saves the sessions in one transaction, so a message encrypted for several devices does not
// advance some of the stored sessions and leave others behind.
QCoro::Task<> E2eKeyStore::saveRatchetSessions(QList<StoredRatchetSession> sessions)
{
    if (sessions.isEmpty()) {
        co_return;
    }
    Writes writes;
    writes.sessions = std::move(sessions);
    co_await _write(std::move(writes));
}

QCoro::Task<> E2eKeyStore::deleteRatchetSession(QString peerDeviceId)
{
    const std::shared_ptr<SqliteDatabase> open = _database.db();
    const quint64 ticket = _facts.post(open);
    _facts.sessionWriting(ticket, peerDeviceId);
    auto job = open->run([peerDeviceId](SqliteConnection &db) {
        // The session and its saved message keys go together; a crash in between would otherwise
        // leave keys of a session that no longer exists.
        db.transaction([&] {
            for (const QByteArray &sql :
                 {QByteArray("DELETE FROM e2e_ratchet_sessions WHERE peer_device_id = ?1"),
                  QByteArray("DELETE FROM e2e_skipped_message_keys WHERE peer_device_id = ?1")}) {
                auto statement = db.query(sql);
                statement->bind(peerDeviceId);
                statement->execute();
            }
        });
    });
    co_await job;
    // The default fact states that there is no session, so after a successful delete usableSession
    // answers false and not "not known".
    _facts.sessionWritten(ticket, peerDeviceId, SessionFact());
}

QCoro::Task<> E2eKeyStore::saveSkippedMessageKeys(QString peerDeviceId, QMap<SkippedKeyId, SecretBytes> keys)
{
    if (keys.isEmpty()) {
        co_return;
    }
    const qint64 now = Clock::instance().nowMs();
    // No ticket is taken, because the facts hold nothing about skipped keys.
    auto job = _database.db()->run([peerDeviceId, keys = std::move(keys), now](SqliteConnection &db) {
        db.transaction([&] { writeSkippedKeys(db, peerDeviceId, keys, now); });
    });
    co_await job;
}

QCoro::Task<std::optional<StoredSkippedMessageKey>> E2eKeyStore::takeSkippedMessageKey(QString peerDeviceId,
                                                                                       SkippedKeyId id)
{
    auto job = _database.db()->run([peerDeviceId, id](SqliteConnection &db) {
        // Looking up and deleting in one transaction hands a key out at most once: a second call
        // with the same id gets none.
        return db.transaction([&]() -> std::optional<StoredSkippedMessageKey> {
            std::optional<StoredSkippedMessageKey> key = Reader(db).skippedMessageKey(peerDeviceId, id);
            if (key) {
                deleteSkippedKey(db, peerDeviceId, id);
            }
            return key;
        });
    });
    co_return co_await job;
}

// Only looks and leaves the key stored, unlike takeSkippedMessageKey. It suits a caller that must
// first see whether the message authenticates and deletes the key afterwards through
// usedSkippedKey.
QCoro::Task<std::optional<StoredSkippedMessageKey>> E2eKeyStore::getSkippedMessageKey(QString peerDeviceId,
                                                                                      SkippedKeyId id)
{
    std::function<std::optional<StoredSkippedMessageKey>(const Reader &)> step =
        [peerDeviceId, id](const Reader &reader) { return reader.skippedMessageKey(peerDeviceId, id); };
    co_return co_await read(std::move(step));
}

// Stores in one transaction what reading a message changed. The session may be none, in which case
// no device is declared to the facts and only the skipped keys are touched.
QCoro::Task<> E2eKeyStore::saveReceivedMessage(QString peerDeviceId, std::optional<StoredRatchetSession> session,
                                               QMap<SkippedKeyId, SecretBytes> skippedKeys,
                                               std::optional<SkippedKeyId> usedSkippedKey)
{
    Writes writes;
    writes.peerDeviceId = std::move(peerDeviceId);
    writes.skippedKeys = std::move(skippedKeys);
    writes.usedSkippedKey = usedSkippedKey;
    if (session) {
        writes.sessions.append(std::move(*session));
    }
    co_await _write(std::move(writes));
}

QCoro::Task<bool> E2eKeyStore::hasAdoptedAgreement(QString peerDeviceId, QByteArray ephemeralPublicKey)
{
    std::function<bool(const Reader &)> step = [peerDeviceId, ephemeralPublicKey](const Reader &reader) {
        return reader.hasAdoptedAgreement(peerDeviceId, ephemeralPublicKey);
    };
    co_return co_await read(std::move(step));
}

// Saves the session together with the record of its agreement. Were the record written separately
// and lost, a later copy naming the same ephemeral key would not be recognised as belonging to an
// agreement already taken up.
QCoro::Task<> E2eKeyStore::saveAdoptedSession(StoredRatchetSession session, QMap<SkippedKeyId, SecretBytes> skippedKeys,
                                              QByteArray ephemeralPublicKey)
{
    Writes writes;
    // Copied before the session is moved into the list two steps below. The skipped keys and the
    // agreement record are filed under this id.
    writes.peerDeviceId = session.peerDeviceId;
    writes.skippedKeys = std::move(skippedKeys);
    writes.sessions.append(std::move(session));
    writes.adoptedAgreement = std::move(ephemeralPublicKey);
    co_await _write(std::move(writes));
}

// Columns are fetched by name, so SELECT * keeps working when the table's column order changes.
// getIdentity checks the two agreement key columns before it calls this.
LocalE2eIdentity E2eKeyStore::_rowToIdentity(const SqliteStatement &row)
{
    return LocalE2eIdentity{
        .deviceId = row.text("device_id"),
        .identityPublicKey = row.blob("identity_public_key"),
        .identityPrivateKey = secretBlob(row, "identity_private_key"),
        .identityAgreementPublicKey = row.blob("identity_agreement_public_key"),
        .identityAgreementPrivateKey = secretBlob(row, "identity_agreement_private_key"),
        .signedPrekeyPublic = row.blob("signed_prekey_public"),
        .signedPrekeyPrivate = secretBlob(row, "signed_prekey_private"),
        .signedPrekeySignature = row.blob("signed_prekey_signature"),
        .signedPrekeyId = quint32(row.integer("signed_prekey_id")),
        .nextOneTimePrekeyId = quint32(row.integer("next_one_time_prekey_id")),
        .updatedAt = fromMs(row.integer("updated_at")),
    };
}

// Both flags come from the row, so a caller that saves the prekey again writes them back
// unchanged.
LocalOneTimePrekey E2eKeyStore::_rowToOneTimePrekey(const SqliteStatement &row)
{
    return LocalOneTimePrekey{
        .prekeyId = quint32(row.integer("prekey_id")),
        .publicKey = row.blob("public_key"),
        .privateKey = secretBlob(row, "private_key"),
        .uploaded = row.flag("uploaded"),
        .consumed = row.flag("consumed"),
        .createdAt = fromMs(row.integer("created_at")),
    };
}

// Missing counters read as 0 and a missing peer UIN as an empty string, which SessionFact::usable
// counts as not usable. The optional keys stay none when NULL; the inbound decryption tells states
// apart by whether they are there.
StoredRatchetSession E2eKeyStore::_rowToRatchetSession(const SqliteStatement &row)
{
    return StoredRatchetSession{
        .peerDeviceId = row.text("peer_device_id"),
        .peerUserUin = row.optionalText("peer_user_uin").value_or(QString()),
        .peerIdentityKey = row.blob("peer_identity_key"),
        .rootKey = secretBlob(row, "root_key"),
        .sendingChainKey = optionalSecretBlob(row, "sending_chain_key"),
        .receivingChainKey = optionalSecretBlob(row, "receiving_chain_key"),
        .sendingCounter = quint32(row.integerOr("sending_counter", 0)),
        .receivingCounter = quint32(row.integerOr("receiving_counter", 0)),
        .previousCounter = quint32(row.integerOr("previous_counter", 0)),
        .needsSendingRatchet = row.flag("needs_sending_ratchet"),
        .pendingInitialMessage = row.flag("pending_initial_message"),
        .initiatorEphemeralPublicKey = row.optionalBlob("initiator_ephemeral_public_key"),
        .peerSignedPrekeyId = readOptionalId(row, "peer_signed_prekey_id"),
        .peerOneTimePrekeyId = readOptionalId(row, "peer_one_time_prekey_id"),
        .localRatchetPublicKey = row.optionalBlob("local_ratchet_public_key"),
        .localRatchetPrivateKey = optionalSecretBlob(row, "local_ratchet_private_key"),
        .remoteRatchetPublicKey = row.optionalBlob("remote_ratchet_public_key"),
        .createdAt = fromMs(row.integer("created_at")),
        .updatedAt = fromMs(row.integer("updated_at")),
    };
}

StoredSkippedMessageKey E2eKeyStore::_rowToSkippedMessageKey(const SqliteStatement &row)
{
    // The other columns are only checked for their types.
    row.text("peer_device_id");
    row.integer("counter");
    row.integer("created_at");
    // Only the key itself is returned, as the caller already holds the device and id it asked
    // with.
    return StoredSkippedMessageKey{secretBlob(row, "message_key")};
}
