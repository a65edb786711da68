/*
 * Exercises the end-to-end key store against a real database file in a throwaway profile. Each
 * test gets a newly opened database with a store on top, calls the store's coroutines through a
 * blocking helper, and compares whole values built by the fixture functions below. Where a test
 * needs a state the store would not write itself, or a write that fails, it changes the same file
 * through a raw SQLite connection, often with a trigger that aborts one chosen insert. Those
 * triggers show which writes share a transaction, and later tests check what the store remembers
 * between calls.
 */
#include "db/LocalDatabase.h"
#include "db/SqliteDatabase.h"
#include "db/SqliteException.h"
#include "e2e/E2eKeyStore.h"
#include "platform/FormatException.h"
#include "platform/StateError.h"
#include "support/FakeClock.h"
#include "support/RawSqlite.h"
#include "support/TemporaryProfile.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <functional>

namespace {

const QString deviceA = QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000a");
const QString deviceB = QStringLiteral("bbbbbbbb-0000-4000-8000-00000000000b");
const QString deviceC = QStringLiteral("cccccccc-0000-4000-8000-00000000000c");

// The default of 32 bytes is the size the fixtures use for keys. Different fill characters keep
// the keys of one record apart, so a value stored in or read from the wrong column fails the
// comparison.
QByteArray bytes(char fill, int size = 32)
{
    return QByteArray(size, fill);
}

SecretBytes secret(char fill)
{
    return SecretBytes(bytes(fill));
}

// Takes milliseconds, and several fixtures end in odd ones such as 123 or 999, so a time cut to
// whole seconds on its way through the database would not compare equal.
QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// Each key field has its own fill from '1' to '7', and one is 64 bytes long rather than 32.
// Calling it twice with one device gives equal values, so tests can rebuild the expected record
// instead of keeping a copy.
LocalE2eIdentity identity(const QString &deviceId)
{
    return LocalE2eIdentity{deviceId,    bytes('1'),     secret('2'), bytes('3'), secret('4'),          bytes('5'),
                            secret('6'), bytes('7', 64), 1,           101,        at(1'700'000'000'123)};
}

// Everything but the flags follows from the id: id 3 gives fills 'd' and 'D' and a creation time 3
// ms after the base. Fills repeat every 20 ids, so prekeys 1 and 21 share key bytes but still
// differ in id and time.
LocalOneTimePrekey prekey(quint32 id, bool uploaded = false, bool consumed = false)
{
    return LocalOneTimePrekey{id,       bytes(char('a' + id % 20)), secret(char('A' + id % 20)), uploaded,
                              consumed, at(1'700'000'000'000 + id)};
}

// Every optional field present.
StoredRatchetSession fullSession(const QString &device, const QString &uin)
{
    // The receiving counter is the largest 32-bit unsigned value, and the one-time prekey id of
    // 4000000000 lies above the signed limit of 2147483647. Both come back intact only if the
    // store reads these columns as wider than a signed 32-bit integer.
    return StoredRatchetSession{
        .peerDeviceId = device,
        .peerUserUin = uin,
        .peerIdentityKey = bytes('i'),
        .rootKey = secret('r'),
        .sendingChainKey = secret('s'),
        .receivingChainKey = secret('v'),
        .sendingCounter = 7,
        .receivingCounter = 4294967295u,
        .previousCounter = 3,
        .needsSendingRatchet = true,
        .pendingInitialMessage = true,
        .initiatorEphemeralPublicKey = bytes('e'),
        .peerSignedPrekeyId = 1,
        .peerOneTimePrekeyId = 4000000000u,
        .localRatchetPublicKey = bytes('l'),
        .localRatchetPrivateKey = secret('p'),
        .remoteRatchetPublicKey = bytes('m'),
        .createdAt = at(1'600'000'000'000),
        .updatedAt = at(1'700'000'000'999),
    };
}

// Every optional field absent.
StoredRatchetSession bareSession(const QString &device, const QString &uin)
{
    // Members not assigned here keep their defaults. The fills 'j' and 'k' occur nowhere in the
    // full session, so a row that kept old bytes after being replaced by this one would show.
    StoredRatchetSession session;
    session.peerDeviceId = device;
    session.peerUserUin = uin;
    session.peerIdentityKey = bytes('j');
    session.rootKey = secret('k');
    session.createdAt = at(5);
    session.updatedAt = at(6);
    return session;
}

// Keys of one chain, named by the given ratchet key (none by default).
QMap<SkippedKeyId, SecretBytes> keys(std::initializer_list<std::pair<quint32, char>> entries,
                                     const QByteArray &chain = {})
{
    // Inserting into a QMap replaces the value of an equal key, so if a counter is listed twice
    // the later fill wins. The chain is part of the key and is the same for the whole map.
    QMap<SkippedKeyId, SecretBytes> out;
    for (const auto &[counter, fill] : entries) {
        out.insert({chain, counter}, secret(fill));
    }
    return out;
}

} // namespace

// Fixture for the store tests. Members are declared in the order they depend on each other: the
// profile holds the file, the database opens it, and the store works on the database.
class TestE2eKeyStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryProfile> _profile;
    std::unique_ptr<LocalDatabase> _database;
    std::unique_ptr<E2eKeyStore> _store;

    // Path of the file the open database is using, so that a raw connection can change rows or add
    // triggers behind the store's back.
    QString _path() const { return LocalDatabase::databasePath(_profile->root()); }

    // Blocks until the coroutine has finished and hands back its result. An exception thrown
    // inside the task comes out of this call, which the checks for expected exceptions depend on.
    // The task is moved because a QCoro task cannot be copied.
    template<typename T>
    static T run(QCoro::Task<T> task)
    {
        return TestAsync::run(std::move(task));
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so rows,
    // triggers and remembered values never carry over from one case to the next.
    void init()
    {
        _profile = std::make_unique<TemporaryProfile>();
        _database = std::make_unique<LocalDatabase>(0);
        run(_database->open(QStringLiteral("key"), _profile->root()));
        _store = std::make_unique<E2eKeyStore>(*_database);
    }

    // Undoes the set-up in reverse. The store goes first because it works on the database, and the
    // database is closed before the profile that holds its file is removed.
    void cleanup()
    {
        _store.reset();
        run(_database->close());
        _database.reset();
        _profile.reset();
    }

    void identityRoundTripsAndIsReplacedWhole()
    {
        // A device with no row is an ordinary empty answer, not an error.
        QCOMPARE(run(_store->getIdentity(deviceA)), std::nullopt);
        run(_store->saveIdentity(identity(deviceA)));
        QCOMPARE(run(_store->getIdentity(deviceA)), std::optional<LocalE2eIdentity>(identity(deviceA)));
        QCOMPARE(run(_store->getIdentity(deviceB)), std::nullopt);

        // Same device, two changed fields. Comparing the whole record afterwards checks both that
        // the new values arrived and that the other fields were written again unchanged.
        LocalE2eIdentity next = identity(deviceA);
        next.nextOneTimePrekeyId = 201;
        next.updatedAt = at(1'800'000'000'000);
        run(_store->saveIdentity(next));
        QCOMPARE(run(_store->getIdentity(deviceA)), std::optional<LocalE2eIdentity>(next));
    }

    void identityWithoutAgreementKeysReadsAsNone()
    {
        // A row from before the agreement keys existed, as the upgrade leaves it.
        run(_store->saveIdentity(identity(deviceA)));
        // The row changes behind the store, so the expected empty answer also shows that
        // getIdentity reads the file and does not answer from what saveIdentity left in memory.
        // Unlike a mistyped session column, this one reads as no identity and does not throw.
        RawSqlite raw(_path());
        raw.exec(QStringLiteral("UPDATE e2e_identity SET identity_agreement_public_key = 'legacy'"));
        QCOMPARE(run(_store->getIdentity(deviceA)), std::nullopt);
    }

    void identityAndPrekeysAreWrittenTogether()
    {
        RawSqlite(_path()).exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON e2e_one_time_prekeys "
                                               "WHEN NEW.prekey_id = 3 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        // Prekeys 1 and 2 come before the refused one. RAISE(ABORT) undoes only the statement that
        // hit it, so the identity disappears only if the store rolls back the whole transaction.
        QVERIFY_THROWS_EXCEPTION(
            SqliteException, run(_store->saveIdentityAndPrekeys(identity(deviceA), {prekey(1), prekey(2), prekey(3)})));
        QCOMPARE(run(_store->getIdentity(deviceA)), std::nullopt);
        QCOMPARE(run(_store->getOneTimePrekey(1)), std::nullopt);

        // The trigger is still in place but nothing here has id 3, so the same call now succeeds.
        // It also shows that the failed job left the connection usable.
        run(_store->saveIdentityAndPrekeys(identity(deviceA), {prekey(1), prekey(2)}));
        QCOMPARE(run(_store->getIdentity(deviceA)), std::optional<LocalE2eIdentity>(identity(deviceA)));
        QCOMPARE(run(_store->getUnuploadedOneTimePrekeys(10)), (QList<LocalOneTimePrekey>{prekey(1), prekey(2)}));
    }

    void prekeysKeepTheirFlagsAndUploadInIdOrder()
    {
        // Saved out of order and with mixed flags. Waiting for upload are 1, 3 and 5, because 2 is
        // uploaded and 4 is consumed; a limit of 2 therefore gives 1 and 3.
        run(_store->saveOneTimePrekeys({prekey(3), prekey(1), prekey(2, true), prekey(4, false, true), prekey(5)}));
        QList<quint32> ids;
        for (const LocalOneTimePrekey &p : run(_store->getUnuploadedOneTimePrekeys(2))) {
            ids.append(p.prekeyId);
        }
        QCOMPARE(ids, (QList<quint32>{1, 3}));
        QCOMPARE(run(_store->getOneTimePrekey(3)), std::optional<LocalOneTimePrekey>(prekey(3)));

        run(_store->markOneTimePrekeyConsumed(3));
        // No prekey 99 exists. Marking it is not an error and must not create a row, which the
        // read of 99 below confirms.
        run(_store->markOneTimePrekeyConsumed(99));
        // Read whatever its flags: a consumed prekey still opens a session.
        QCOMPARE(run(_store->getOneTimePrekey(3)), std::optional<LocalOneTimePrekey>(prekey(3, false, true)));
        QCOMPARE(run(_store->getOneTimePrekey(99)), std::nullopt);
        // Prekeys 1 and 5 are left: consuming 3 took it out of the upload list although it was
        // never uploaded.
        QCOMPARE(run(_store->getUnuploadedOneTimePrekeys(10)).size(), 2);

        // Saving an id again replaces the row, flags and all.
        run(_store->saveOneTimePrekeys({prekey(3)}));
        // The default flags are back, so the consumed mark set above did not survive the second
        // save.
        QCOMPARE(run(_store->getOneTimePrekey(3)), std::optional<LocalOneTimePrekey>(prekey(3)));
    }

    void manyPrekeysMarkedUploadedAtOnce()
    {
        QList<LocalOneTimePrekey> batch;
        QList<quint32> ids;
        // Saves ids 1 to 250 and collects 1 to 200 for marking, which leaves 201 to 250 waiting.
        for (quint32 id = 1; id <= 250; ++id) {
            batch.append(prekey(id));
            if (id <= 200) {
                ids.append(id);
            }
        }
        run(_store->saveOneTimePrekeys(batch));
        run(_store->markOneTimePrekeysUploaded(ids));
        // The limit of 1000 is above the number of rows, so the size of 50 comes from the flags
        // and not from the limit.
        const QList<LocalOneTimePrekey> left = run(_store->getUnuploadedOneTimePrekeys(1000));
        QCOMPARE(left.size(), 50);
        QCOMPARE(left.first().prekeyId, 201u);
        // Counts the flagged rows in the table itself: marking sets the flag on the 200 rows and
        // does not delete them.
        RawSqlite raw(_path());
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM e2e_one_time_prekeys WHERE uploaded = 1")).toInt(),
                 200);
    }

    void emptyBatchesTouchNoDatabase()
    {
        // Nothing to write means no statement at all: not even the open database is asked for.
        LocalDatabase closed(0);
        // The database is never opened, so any call that reaches it throws StateError.
        E2eKeyStore store(closed);
        run(store.saveOneTimePrekeys({}));
        run(store.markOneTimePrekeysUploaded({}));
        run(store.saveSkippedMessageKeys(deviceA, {}));
        // One id is enough to need the database. This failure proves that the three calls above
        // passed because their input was empty, not because a closed database is tolerated.
        QVERIFY_THROWS_EXCEPTION(StateError, run(store.markOneTimePrekeysUploaded({1})));
        QVERIFY_THROWS_EXCEPTION(StateError, run(store.getRatchetSession(deviceA)));
    }

    void sessionsRoundTripWithAndWithoutOptionalFields()
    {
        // The device of the full session is saved before the lower device id of the same user, so
        // the list read for user 2 can only come out as A, B if the store sorts it. Device C
        // belongs to user 3 and must stay out.
        run(_store->saveRatchetSession(fullSession(deviceB, "2")));
        run(_store->saveRatchetSession(bareSession(deviceA, "2")));
        run(_store->saveRatchetSession(bareSession(deviceC, "3")));
        QCOMPARE(run(_store->getRatchetSession(deviceB)),
                 std::optional<StoredRatchetSession>(fullSession(deviceB, "2")));
        QCOMPARE(run(_store->getRatchetSession(deviceA)),
                 std::optional<StoredRatchetSession>(bareSession(deviceA, "2")));
        QVERIFY(!run(_store->getRatchetSession(deviceA))->isRatcheting());

        const QList<StoredRatchetSession> user = run(_store->getRatchetSessionsForUser("2"));
        QCOMPARE(user.size(), 2);
        QCOMPARE(user[0].peerDeviceId, deviceA);
        QCOMPARE(user[1].peerDeviceId, deviceB);

        // One row per device: a save replaces it whole.
        run(_store->saveRatchetSession(bareSession(deviceB, "3")));
        // Comparing with the bare session shows that optional fields of the earlier full row were
        // cleared. The device has also moved to user 3, where it joins device C and makes two.
        QCOMPARE(run(_store->getRatchetSession(deviceB)),
                 std::optional<StoredRatchetSession>(bareSession(deviceB, "3")));
        QCOMPARE(run(_store->getRatchetSessionsForUser("3")).size(), 2);
    }

    void sessionWithoutPeerUinReadsAsEmptyText()
    {
        run(_store->saveRatchetSession(fullSession(deviceB, "2")));
        RawSqlite raw(_path());
        raw.exec(QStringLiteral("UPDATE e2e_ratchet_sessions SET peer_user_uin = NULL"));
        // The column allows NULL, and the reader turns it into an empty string instead of failing
        // as it does for a mistyped key. The other fields still make a session, so the optional is
        // filled.
        const std::optional<StoredRatchetSession> read = run(_store->getRatchetSession(deviceB));
        QVERIFY(read);
        QCOMPARE(read->peerUserUin, QString());
        // A row without a user is found by its device but belongs to no user's list, not even the
        // one it was saved under.
        QVERIFY(run(_store->getRatchetSessionsForUser("2")).isEmpty());
    }

    // A root key of the wrong type must surface as an error. Reading it as no session would make a
    // damaged row look the same as a device never spoken to.
    void mistypedSessionColumnFailsTheRead()
    {
        run(_store->saveRatchetSession(fullSession(deviceB, "2")));
        RawSqlite raw(_path());
        raw.exec(QStringLiteral("UPDATE e2e_ratchet_sessions SET root_key = 'text'"));
        QVERIFY_THROWS_EXCEPTION(FormatException, run(_store->getRatchetSession(deviceB)));
    }

    void skippedKeysAreTakenOnce()
    {
        run(_store->saveSkippedMessageKeys(deviceB, keys({{3, 'x'}, {4, 'y'}})));
        // Counter 4 is saved a second time for the same device and chain, so 'z' replaces 'y'
        // while counter 3 keeps 'x'.
        run(_store->saveSkippedMessageKeys(deviceB, keys({{4, 'z'}})));
        run(_store->saveSkippedMessageKeys(deviceC, keys({{3, 'w'}})));

        // Getting leaves the key in place, so the take that follows still finds it. Taking returns
        // the key and removes it in one call, and a second take finds nothing.
        QCOMPARE(run(_store->getSkippedMessageKey(deviceB, {{}, 4}))->messageKey, secret('z'));
        QCOMPARE(run(_store->takeSkippedMessageKey(deviceB, {{}, 4}))->messageKey, secret('z'));
        QCOMPARE(run(_store->takeSkippedMessageKey(deviceB, {{}, 4})), std::nullopt);
        QCOMPARE(run(_store->takeSkippedMessageKey(deviceB, {{}, 3}))->messageKey, secret('x'));
        // Device B's key at counter 3 has just been taken; device C's key at the same counter is a
        // separate entry and is still there.
        QCOMPARE(run(_store->getSkippedMessageKey(deviceC, {{}, 3}))->messageKey, secret('w'));

        // Every chain counts from 0: the same counter on a later chain is another key.
        run(_store->saveSkippedMessageKeys(deviceB, keys({{1, 'p'}}, bytes('1'))));
        run(_store->saveSkippedMessageKeys(deviceB, keys({{1, 'q'}}, bytes('2'))));
        QCOMPARE(run(_store->takeSkippedMessageKey(deviceB, {bytes('1'), 1}))->messageKey, secret('p'));
        // Taking counter 1 of the first chain must not have touched counter 1 of the second.
        QCOMPARE(run(_store->takeSkippedMessageKey(deviceB, {bytes('2'), 1}))->messageKey, secret('q'));
        QCOMPARE(run(_store->takeSkippedMessageKey(deviceB, {bytes('1'), 1})), std::nullopt);
    }

    void receivedMessageIsSavedInOneStep()
    {
        run(_store->saveRatchetSession(fullSession(deviceB, "2")));
        run(_store->saveSkippedMessageKeys(deviceB, keys({{1, 'a'}, {2, 'b'}})));

        StoredRatchetSession advanced = fullSession(deviceB, "2");
        advanced.receivingCounter = 9;
        // One call does three things: it replaces the session, adds keys 5 and 6, and removes key
        // 1, the one the message used. Key 2 is not mentioned and has to stay.
        run(_store->saveReceivedMessage(deviceB, advanced, keys({{5, 'c'}, {6, 'd'}}), SkippedKeyId{{}, 1}));
        QCOMPARE(run(_store->getRatchetSession(deviceB))->receivingCounter, 9u);
        QCOMPARE(run(_store->getSkippedMessageKey(deviceB, {{}, 1})), std::nullopt);
        QVERIFY(run(_store->getSkippedMessageKey(deviceB, {{}, 2})));
        QCOMPARE(run(_store->getSkippedMessageKey(deviceB, {{}, 6}))->messageKey, secret('d'));

        // A session that cannot be written takes the keys' changes down with it.
        RawSqlite(_path()).exec(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON e2e_ratchet_sessions WHEN NEW.receiving_counter = 10 "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        // The trigger refuses a receiving counter of 10 and lets others through, so this session
        // is the one write that fails.
        StoredRatchetSession broken = advanced;
        broken.receivingCounter = 10;
        QVERIFY_THROWS_EXCEPTION(SqliteException,
                                 run(_store->saveReceivedMessage(deviceB, broken, keys({{7, 'e'}}), SkippedKeyId{{}, 2})));
        // All three parts are back where they were: the counter is still 9, key 2 was not spent,
        // and key 7 was not added.
        QCOMPARE(run(_store->getRatchetSession(deviceB))->receivingCounter, 9u);
        QVERIFY(run(_store->getSkippedMessageKey(deviceB, {{}, 2})));
        QCOMPARE(run(_store->getSkippedMessageKey(deviceB, {{}, 7})), std::nullopt);

        // A message that leaves the session as it is may still use a saved key.
        run(_store->saveReceivedMessage(deviceB, std::nullopt, {}, SkippedKeyId{{}, 2}));
        QCOMPARE(run(_store->getSkippedMessageKey(deviceB, {{}, 2})), std::nullopt);
    }

    // Steps in one transaction: each reads what the ones before wrote; a refused write takes the
    // earlier steps' writes down with it.
    void stepsInOneJobReadEachOthersWrites_data()
    {
        // A refused counter of 0 means no trigger is set. In the second row the steps write 1 and
        // 2, the write of 3 aborts, and the stored counter is the starting 0 again.
        QTest::addColumn<int>("refusedCounter");
        QTest::addColumn<quint32>("storedCounter");
        QTest::newRow("every step written") << 0 << 3u;
        QTest::newRow("the last write refused") << 3 << 0u;
    }

    void stepsInOneJobReadEachOthersWrites()
    {
        QFETCH(int, refusedCounter);
        QFETCH(quint32, storedCounter);
        StoredRatchetSession start = bareSession(deviceB, "2");
        // Counting starts at 0, which fixes both the expected results 1, 2, 3 and the value a
        // rollback returns to.
        start.receivingCounter = 0;
        run(_store->saveRatchetSession(start));
        if (refusedCounter) {
            RawSqlite(_path()).exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON e2e_ratchet_sessions "
                                                   "WHEN NEW.receiving_counter = %1 "
                                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                        .arg(refusedCounter));
        }
        // Each step advances the counter it reads by one, three times.
        std::function<std::optional<E2eKeyStore::Step<quint32>>(const E2eKeyStore::Reader &)> step =
            [](const E2eKeyStore::Reader &reader) -> std::optional<E2eKeyStore::Step<quint32>> {
            // The row was saved before the job started, so the optional is filled. From the second
            // step on, the reader must return the session as the previous step wrote it, or the
            // counter would never reach 3.
            StoredRatchetSession session = *reader.ratchetSession(deviceB);
            // An empty answer ends the loop and adds no result, so three steps give exactly three
            // results although the function is called a fourth time.
            if (session.receivingCounter == 3) {
                return std::nullopt;
            }
            ++session.receivingCounter;
            // A step changes nothing itself. It returns its result together with the writes, and
            // the store applies those before it calls the step again.
            E2eKeyStore::Step<quint32> done;
            done.result = session.receivingCounter;
            done.writes.sessions.append(session);
            return done;
        };
        const QStringList devices{deviceB};
        if (refusedCounter) {
            QVERIFY_THROWS_EXCEPTION(SqliteException, run(_store->updateWhile(devices, step)));
        } else {
            QCOMPARE(run(_store->updateWhile(devices, step)), (QList<quint32>{1, 2, 3}));
        }
        // Read in a new job after the transaction has ended, so this is what was really stored: 3
        // after success, 0 after the refusal.
        QCOMPARE(run(_store->getRatchetSession(deviceB))->receivingCounter, storedCounter);
    }

private:
    // Keeps one plaintext through a store update that writes nothing else. The step's integer
    // result has no use here. It stands under plain private, not among the slots, so Qt Test does
    // not run it as a test.
    void _keep(const ReadCopyId &id, char fill)
    {
        std::function<E2eKeyStore::Step<int>(const E2eKeyStore::Reader &)> step = [id,
                                                                                   fill](const E2eKeyStore::Reader &) {
            E2eKeyStore::Step<int> done;
            done.writes.readCopy.emplace(id, secret(fill));
            return done;
        };
        run(_store->update(QStringList(), step));
    }

    // Looks a copy up in a read-only job. Reading does not use up a copy that names its message,
    // so a test may ask for the same one repeatedly.
    std::optional<SecretBytes> _kept(const ReadCopyId &id)
    {
        std::function<std::optional<SecretBytes>(const E2eKeyStore::Reader &)> read =
            [id](const E2eKeyStore::Reader &reader) { return reader.readCopy(id); };
        return run(_store->read(read));
    }

private Q_SLOTS:
    // The plaintext of a copy is kept with the step that spent its key; one whose message never
    // came to be stored goes after the kept lifetime, when a later one is kept, and when the
    // database opens.
    void readCopiesAreKeptUntilTheirLifetimeEnds()
    {
        // Time moves only when the test advances this clock, so the lifetime can pass without
        // waiting.
        ScopedFakeClock clock;
        const ReadCopyId first = ReadCopyId::of(deviceB, "first copy", 7, 70);
        const ReadCopyId second = ReadCopyId::of(deviceB, "second copy", 7, 71);
        _keep(first, 'p');
        QCOMPARE(_kept(first), secret('p'));
        // Same text and same ids but another device: the device is part of what identifies a copy.
        QCOMPARE(_kept(ReadCopyId::of(deviceC, "first copy", 7, 70)), std::nullopt);
        // The first copy is now one hour short of its lifetime, so keeping another one must not
        // remove it.
        clock.clock.advance(ReadCopyId::keptFor - std::chrono::hours(1));
        _keep(second, 'q');
        QCOMPARE(_kept(first), secret('p'));
        // Two more hours make the first copy one hour too old. Keeping the second again clears it
        // out and also replaces 'q' with 'r'.
        clock.clock.advance(std::chrono::hours(2));
        _keep(second, 'r');
        QCOMPARE(_kept(first), std::nullopt);
        QCOMPARE(_kept(second), secret('r'));

        // The second copy is now past its lifetime as well, and no later copy is kept, so its
        // removal has to come from reopening the database.
        clock.clock.advance(ReadCopyId::keptFor + std::chrono::hours(1));
        run(_database->close());
        run(_database->open(QStringLiteral("key"), _profile->root()));
        // Counts rows in the table, because a lookup through the store could not tell a deleted
        // copy from one that is merely no longer returned.
        RawSqlite raw(LocalDatabase::databasePath(_profile->root()));
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM e2e_read_copies")).toInt(), 0);
    }

    // A kept plaintext answers only for the message it was read as: the same ciphertext brought
    // as another message, or into another conversation, gets nothing from it. One kept before
    // copies named their message still answers once, for whichever brings it.
    void aKeptCopyAnswersOnlyForItsOwnMessage_data()
    {
        // The copy is kept as message 70 in conversation 7, and each row asks for it under the ids
        // given here. Asking without a message id gets nothing even when the conversation matches.
        QTest::addColumn<qint64>("conversationId");
        QTest::addColumn<std::optional<qint64>>("messageId");
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<bool>("answers");
        QTest::newRow("its own message") << qint64(7) << std::optional<qint64>(70) << false << true;
        QTest::newRow("another message") << qint64(7) << std::optional<qint64>(71) << false << false;
        QTest::newRow("another conversation") << qint64(8) << std::optional<qint64>(70) << false << false;
        QTest::newRow("no message named") << qint64(7) << std::optional<qint64>() << false << false;
        QTest::newRow("kept before, another message") << qint64(8) << std::optional<qint64>(71) << true << true;
    }

    void aKeptCopyAnswersOnlyForItsOwnMessage()
    {
        QFETCH(qint64, conversationId);
        QFETCH(std::optional<qint64>, messageId);
        QFETCH(bool, legacy);
        QFETCH(bool, answers);
        _keep(ReadCopyId::of(deviceB, "copy", 7, 70), 'p');
        // Clearing both ids gives the row the form of a copy that names no message, which is why
        // the last data row may ask with two wrong ids and still get the text.
        if (legacy) {
            RawSqlite raw(LocalDatabase::databasePath(_profile->root()));
            raw.exec(QStringLiteral("UPDATE e2e_read_copies SET conversation_id = NULL, message_id = NULL"));
        }
        QCOMPARE(_kept(ReadCopyId::of(deviceB, "copy", conversationId, messageId)),
                 answers ? std::optional<SecretBytes>(secret('p')) : std::nullopt);
    }

    void adoptedAgreementsAreRememberedWithTheirSession()
    {
        StoredRatchetSession adopted = bareSession(deviceB, "2");
        adopted.receivingCounter = 3;
        // Stores the session, its skipped keys and the agreement's bytes in one call. The checks
        // below read each of the three back separately.
        run(_store->saveAdoptedSession(adopted, keys({{0, 'a'}, {1, 'b'}}), bytes('e')));
        QCOMPARE(run(_store->getRatchetSession(deviceB)), std::optional<StoredRatchetSession>(adopted));
        QCOMPARE(run(_store->getSkippedMessageKey(deviceB, {{}, 1}))->messageKey, secret('b'));
        QVERIFY(run(_store->hasAdoptedAgreement(deviceB, bytes('e'))));
        // An agreement is remembered for a device and its exact bytes together; changing either
        // one gives no match.
        QVERIFY(!run(_store->hasAdoptedAgreement(deviceB, bytes('f'))));
        QVERIFY(!run(_store->hasAdoptedAgreement(deviceC, bytes('e'))));

        // An old agreement stays old after its session is gone.
        run(_store->deleteRatchetSession(deviceB));
        QVERIFY(run(_store->hasAdoptedAgreement(deviceB, bytes('e'))));

        // A session that cannot be written leaves its agreement unremembered.
        RawSqlite(_path()).exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON e2e_ratchet_sessions "
                                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        // Device C has no session, keys or agreement yet, so anything found for it after the
        // refusal would be a leftover of the failed call.
        const StoredRatchetSession refused = bareSession(deviceC, "3");
        QVERIFY_THROWS_EXCEPTION(SqliteException,
                                 run(_store->saveAdoptedSession(refused, keys({{0, 'c'}}), bytes('g'))));
        QVERIFY(!run(_store->hasAdoptedAgreement(deviceC, bytes('g'))));
        QCOMPARE(run(_store->getSkippedMessageKey(deviceC, {{}, 0})), std::nullopt);
    }

    // Both devices belong to one user and hold a key at the same counter, so a delete that went by
    // user or by counter alone would also hit device C.
    void deletingASessionTakesItsSkippedKeys()
    {
        run(_store->saveRatchetSession(fullSession(deviceB, "2")));
        run(_store->saveRatchetSession(fullSession(deviceC, "2")));
        run(_store->saveSkippedMessageKeys(deviceB, keys({{1, 'a'}})));
        run(_store->saveSkippedMessageKeys(deviceC, keys({{1, 'b'}})));
        run(_store->deleteRatchetSession(deviceB));
        QCOMPARE(run(_store->getRatchetSession(deviceB)), std::nullopt);
        QCOMPARE(run(_store->getSkippedMessageKey(deviceB, {{}, 1})), std::nullopt);
        QVERIFY(run(_store->getRatchetSession(deviceC)));
        QVERIFY(run(_store->getSkippedMessageKey(deviceC, {{}, 1})));
    }

    // The service asks which devices have a session before each set-up: once every row was read,
    // the store answers without another job until a session write is under way.
    void devicesWithKeptSessionsComeFromOneReadOfEveryRow()
    {
        // Device B has a full session, device C has a row but no user and no optional fields, and
        // device A has no row. Only B counts as usable, so having a row is not enough.
        run(_store->saveRatchetSession(fullSession(deviceB, "2")));
        run(_store->saveRatchetSession(bareSession(deviceC, QString())));
        const QStringList asked{deviceA, deviceB, deviceC};
        QCOMPARE(run(_store->devicesWithUsableSessions(asked)), QStringList{deviceB});
        // The counter of posted jobs is read after the first question. If it is unchanged after
        // the second, the answer came from memory.
        const quint64 jobs = _database->db()->jobsPosted();
        QCOMPARE(run(_store->devicesWithUsableSessions(asked)), QStringList{deviceB});
        QCOMPARE(_database->db()->jobsPosted(), jobs);
        // False means the store knows there is no usable session, whereas an empty optional would
        // mean it does not know. Device A is known to have none because every row has been read.
        QCOMPARE(_store->knownUsableSession(deviceA), std::optional<bool>(false));
        QCOMPARE(_store->knownUsableSession(deviceC), std::optional<bool>(false));

        // Device A was just known to have no usable session. This save has to replace that
        // knowledge, or the next answer would leave it out.
        run(_store->saveRatchetSession(fullSession(deviceA, "1")));
        QCOMPARE(run(_store->devicesWithUsableSessions(asked)), (QStringList{deviceA, deviceB}));
    }

    void aRefusedSessionWriteLeavesNothingKnownOfIt()
    {
        // Makes the store learn that device B has no usable session, so there is something to
        // forget when the write fails.
        QCOMPARE(run(_store->devicesWithUsableSessions({deviceB})), QStringList());
        RawSqlite(_path()).exec(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON e2e_ratchet_sessions BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QVERIFY_THROWS_EXCEPTION(SqliteException, run(_store->saveRatchetSession(fullSession(deviceB, "2"))));
        // After a failed write the store must not rely on its earlier answer, so the state is
        // unknown until the rows are read again; the next question does that and settles on false.
        QCOMPARE(_store->knownUsableSession(deviceB), std::nullopt);
        QCOMPARE(run(_store->devicesWithUsableSessions({deviceB})), QStringList());
        QCOMPARE(_store->knownUsableSession(deviceB), std::optional<bool>(false));
    }

    // A profile's data wiped and made again while the store lives: nothing learnt from the old
    // file answers for the new one.
    void nothingLearntOutlivesTheDatabaseFile()
    {
        run(_store->saveIdentity(identity(deviceA)));
        run(_store->saveRatchetSession(fullSession(deviceB, "2")));
        // Saving is enough to make the identity known; it was never read back.
        QVERIFY(_store->knownIdentity(deviceA));
        QCOMPARE(run(_store->devicesWithUsableSessions({deviceB})), QStringList{deviceB});

        run(_database->close());
        // A second, empty profile opened under the same store object. It is a local variable and
        // is removed when this function returns.
        const TemporaryProfile other;
        run(_database->open(QStringLiteral("key"), other.root()));
        // Both answers must be unknown, not false: nothing has been read from the new file yet.
        QCOMPARE(_store->knownIdentity(deviceA), std::nullopt);
        QCOMPARE(_store->knownUsableSession(deviceB), std::nullopt);
        QCOMPARE(run(_store->devicesWithUsableSessions({deviceB})), QStringList());
        // Closes the second profile's file before its folder goes away and reopens the first, so
        // that cleanup finds an open database to close.
        run(_database->close());
        run(_database->open(QStringLiteral("key"), _profile->root()));
    }
};

// Runs the tests without a GUI application. The moc output is included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
TALVO_TEST_GUILESS_MAIN(TestE2eKeyStore)
#include "tst_e2ekeystore.moc"
