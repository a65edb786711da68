/*
 * Drives the end-to-end service of several devices against one fake server directory and checks
 * that messages stay readable whatever the order, loss, repetition or failure. A device is added
 * to the directory, publishes its prekeys with bootstrap(), and opens sessions from fetched
 * bundles when it first sends. sendText() gives one encrypted copy per target device, and the
 * tests hand these copies to the receivers themselves, which lets them hold back, repeat or alter
 * any of them. Sessions, identities and prekeys are read back from each device's own database, so
 * the tests see what was really saved. cleanup() discards devices and directory between tests.
 */
#include "crypto/CryptoAuthenticationException.h"
#include "db/SqliteDatabase.h"
#include "db/SqliteException.h"
#include "e2e/E2eMediaBlob.h"
#include "e2e/E2eSafetyNumber.h"
#include "e2e/E2eSessionHeader.h"
#include "platform/FormatException.h"
#include "platform/StateError.h"
#include "support/E2eServiceDevice.h"
#include "support/FakeE2eDirectory.h"
#include "support/FakeE2eServerPort.h"
#include "support/RawSqlite.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"

#include <QSet>
#include <QTest>
#include <QtEndian>

#include <memory>
#include <vector>

namespace {

// Account ids are numeric strings because _add converts them to integers for the directory.
const QString accountA = QStringLiteral("100");
const QString accountB = QStringLiteral("200");
const QString accountC = QStringLiteral("300");
const QString accountD = QStringLiteral("400");
// The first letter of a device id matters: some tests take ids starting with 'a' as belonging to
// the first account. The expected target lists also rely on these ids sorting in the order a1, a2,
// b1, b2.
const QString a1Id = QStringLiteral("a1a1a1a1-0000-4000-8000-000000000001");
const QString a2Id = QStringLiteral("a2a2a2a2-0000-4000-8000-000000000002");
const QString b1Id = QStringLiteral("b1b1b1b1-0000-4000-8000-000000000001");
const QString b2Id = QStringLiteral("b2b2b2b2-0000-4000-8000-000000000002");
const QString b3Id = QStringLiteral("b3b3b3b3-0000-4000-8000-000000000003");
const QString c1Id = QStringLiteral("c1c1c1c1-0000-4000-8000-000000000001");
const QString d1Id = QStringLiteral("d1d1d1d1-0000-4000-8000-000000000001");
constexpr qint64 serviceConversation = 77;

QStringList targetIds(const QList<EncryptedPmTarget> &targets)
{
    QStringList ids;
    for (const EncryptedPmTarget &target : targets) {
        ids.append(target.targetDeviceId);
    }
    return ids;
}

// Reads the counter straight from the wire format: a big-endian 32-bit number at byte 4, behind
// the 4-byte length. The copy must hold at least 8 bytes.
quint32 wireCounterOf(const EncryptedPmTarget &copy)
{
    return qFromBigEndian<quint32>(copy.ciphertext.constData() + 4);
}

// Both ends are included, so ids(1, 100) is a full batch of 100 ids. The lists are compared with
// the uploads, which makes the order of the ids part of the check.
QList<quint32> ids(quint32 first, quint32 last)
{
    QList<quint32> out;
    for (quint32 id = first; id <= last; ++id) {
        out.append(id);
    }
    return out;
}

// A QCoro task starts running when it is created, so both calls are already under way when they
// arrive here. Awaiting them one after the other only collects their ends and does not stop them
// from overlapping.
QCoro::Task<> both(QCoro::Task<> first, QCoro::Task<> second)
{
    co_await std::move(first);
    co_await std::move(second);
}

// Takes a std::vector because tasks can be moved but not copied. Results come in the order of the
// tasks and not in the order in which they finish, so callers can match them to their inputs.
template<typename T>
QCoro::Task<QList<T>> all(std::vector<QCoro::Task<T>> tasks)
{
    QList<T> results;
    for (QCoro::Task<T> &task : tasks) {
        results.append(co_await std::move(task));
    }
    co_return results;
}

} // namespace

// Sets up devices that share one directory and provides helpers for sending, late delivery and
// checks in both directions. The QCOMPARE and QVERIFY macros return only from the function they
// stand in, so a failure inside a helper does not stop the test that called it.
class TestE2eService : public QObject
{
    Q_OBJECT

    FakeE2eDirectory _directory;
    // Each device sits behind its own pointer in a node-based map, so a reference to one stays
    // valid while a test adds others. The map is declared after the directory, so the devices are
    // destroyed first and their ports never outlive it.
    std::map<QString, std::unique_ptr<E2eServiceDevice>> _devices;

    // Lists the device at the server at once but publishes no keys for it; that takes a separate
    // bootstrap(). Adding the same device id again destroys the earlier device, and references to
    // it become invalid.
    E2eServiceDevice &_add(const QString &uin, const QString &deviceId)
    {
        AccountSession session;
        session.uin = uin;
        session.deviceId = deviceId;
        _directory.listDevice(uin.toLongLong(), deviceId);
        auto &slot = _devices[deviceId];
        slot = std::make_unique<E2eServiceDevice>(session, std::make_unique<FakeE2eServerPort>(_directory, deviceId));
        return *slot;
    }

    // The cast holds because _add gives a device no other kind of port.
    static FakeE2eServerPort &_fake(E2eServiceDevice &device)
    {
        return static_cast<FakeE2eServerPort &>(device.port());
    }

    // at() throws for an id that was not added, where operator[] would insert an empty pointer and
    // the dereference would crash.
    E2eServiceDevice &_device(const QString &deviceId) { return *_devices.at(deviceId); }

    void _addTwoAccounts()
    {
        // The devices bootstrap in turn, so by the end all four have bundles to hand out and any
        // of them can open sessions with the others.
        for (const auto &[uin, id] :
             {std::pair{accountA, a1Id}, {accountA, a2Id}, {accountB, b1Id}, {accountB, b2Id}}) {
            _add(uin, id).bootstrap();
        }
    }

    // Hands every copy to its device and checks that each one reads the text.
    void _deliver(const E2eServiceDevice &sender, const QList<EncryptedPmTarget> &copies, const QString &text)
    {
        for (const EncryptedPmTarget &copy : copies) {
            QCOMPARE(_device(copy.targetDeviceId).receiveText(sender, serviceConversation, copy), text);
        }
    }

    // Encrypts and delivers at once, to the sender's other devices as well as the peer's. The
    // sessions of all receivers therefore move on, which tests rely on when they need ratcheted
    // sessions.
    void _send(const QString &from, const QString &toUin, const QString &text)
    {
        E2eServiceDevice &sender = _device(from);
        _deliver(sender, sender.sendText(serviceConversation, toUin, text), text);
    }

    // A copy arriving late must still read, and move neither side's session.
    void _deliverLate(E2eServiceDevice &sender, E2eServiceDevice &receiver, const EncryptedPmTarget &copy,
                      const QString &text)
    {
        // Both snapshots are taken before the read, since receiveText could otherwise change the
        // very state that is compared. The sender is checked too, although it takes no part in
        // reading.
        const std::optional<StoredRatchetSession> atReceiver = receiver.storedSession(sender.deviceId());
        const std::optional<StoredRatchetSession> atSender = sender.storedSession(receiver.deviceId());
        QCOMPARE(receiver.receiveText(sender, serviceConversation, copy), text);
        QCOMPARE(receiver.storedSession(sender.deviceId()), atReceiver);
        QCOMPARE(sender.storedSession(receiver.deviceId()), atSender);
    }

    // Messages still read both ways, with a ratchet step on each side.
    void _talkBothWays(const QString &oneId, const QString &otherId)
    {
        const QString oneUin = _device(oneId).uin();
        const QString otherUin = _device(otherId).uin();
        // Three sends are needed: the second answers the first and so starts a new chain, and the
        // third makes the first side do the same. A session damaged in one direction would fail at
        // one of these turns.
        _send(oneId, otherUin, "there");
        _send(otherId, oneUin, "and back");
        _send(oneId, otherUin, "and there again");
    }

    // A server whose one-time prekeys ran out hands out bundles without one.
    void _withoutOneTimePrekeys()
    {
        // Removes both the id and the key from bundles as they are handed out, so it must be
        // called before the session under test is opened. The replaced directory in cleanup() ends
        // the effect.
        _directory.setBundleRewrite([](FetchedPrekeyBundle &bundle) {
            bundle.oneTimePrekeyId.reset();
            bundle.oneTimePrekeyPublic.reset();
        });
    }

    // Compares only the start of the message, so callers can leave out a variable end such as the
    // size of a gap. Exceptions of other types pass through and fail the test.
    static void _expectStateError(const std::function<void()> &step, const QString &prefix)
    {
        try {
            step();
            QFAIL("no error");
        } catch (const StateError &error) {
            QVERIFY2(error.message().startsWith(prefix), qPrintable(error.message()));
        }
    }

private Q_SLOTS:
    void cleanup()
    {
        // Devices go first because their ports work on the directory. The directory is then
        // replaced in place, which also drops listings, recorded uploads and any bundle rewrite.
        _devices.clear();
        _directory = FakeE2eDirectory();
    }

    void prekeysArePublishedInBatches()
    {
        E2eServiceDevice &a1 = _add(accountA, a1Id);
        a1.bootstrap();
        // A first bootstrap creates and uploads a single batch with ids 1 to 100. The identity
        // then holds 101 as the next free id, from which the following batch continues.
        QCOMPARE(_directory.uploads(a1Id), QList<QList<quint32>>{ids(1, 100)});
        const std::optional<LocalE2eIdentity> identity = a1.identity();
        QCOMPARE(identity->signedPrekeyId, 1u);
        QCOMPARE(identity->nextOneTimePrekeyId, 101u);

        // Nothing left to publish: no request at all.
        a1.bootstrap();
        QCOMPARE(_fake(a1).uploadCount(), 1);

        // The event names another device, so nothing is uploaded and the count stays at 1. The
        // same event with this device's own id makes the next batch, 101 to 200, while the
        // identity key stays the same.
        TestAsync::run(a1.service().handlePrekeyLow(a1.port(), PrekeyLowEvent{b1Id}, a1.session()));
        QCOMPARE(_fake(a1).uploadCount(), 1);
        TestAsync::run(a1.service().handlePrekeyLow(a1.port(), PrekeyLowEvent{a1Id}, a1.session()));
        QCOMPARE(_directory.uploads(a1Id), (QList<QList<quint32>>{ids(1, 100), ids(101, 200)}));
        QCOMPARE(TestAsync::run(a1.keyStore().getIdentity(a1Id))->nextOneTimePrekeyId, 201u);
        QCOMPARE(TestAsync::run(a1.keyStore().getIdentity(a1Id))->identityPublicKey, identity->identityPublicKey);
    }

    void overlappingBootstrapsShareOneRun()
    {
        E2eServiceDevice &a1 = _add(accountA, a1Id);
        // The later call's forced batch has no effect on the run it joins.
        TestAsync::run(both(a1.service().ensureDeviceBootstrap(a1.port(), a1.session()),
                            a1.service().ensureDeviceBootstrap(a1.port(), a1.session(), true)));
        // Two separate runs would have left two uploads, or two identities overwriting each other.
        // The single batch shows that both callers waited for the same run.
        QCOMPARE(_directory.uploads(a1Id), QList<QList<quint32>>{ids(1, 100)});

        // Any first use runs the identity step; overlapping ones still make one identity.
        E2eServiceDevice &b1 = _add(accountB, b1Id);
        // Opening sessions needs an identity as well, so this call races the bootstrap to create
        // one. A second identity would make published prekeys useless, which the message sent
        // afterwards would show.
        TestAsync::run(both(b1.service().ensureDeviceBootstrap(b1.port(), b1.session()),
                            b1.service().ensurePeerRatchetSessions(b1.port(), accountA, b1.session())));
        QCOMPARE(_directory.uploads(b1Id), QList<QList<quint32>>{ids(1, 100)});
        _send(b1Id, accountA, "one identity");
    }

    // Its owner closes the database once the service is idle: by then every session it was
    // opening is saved, however long the agreement took on its pool thread.
    void idleEndsOnlyOnceTheSessionsUnderWayAreSaved()
    {
        _addTwoAccounts();
        E2eServiceDevice &a1 = _device(a1Id);
        bool opened = false;
        // The lambda captures nothing and takes its references as parameters. Captures would live
        // in the temporary lambda object, which is gone once the coroutine first suspends, while
        // the referenced locals last until the end of the test.
        QCoro::Task<> opening = [](E2eServiceDevice &a1, bool &opened) -> QCoro::Task<> {
            co_await a1.service().ensurePeerRatchetSessions(a1.port(), accountB, a1.session());
            opened = true;
        }(a1, opened);
        // The task has started but is suspended, so there is work under way for idle() to wait
        // for. Without this check the test could pass with nothing left to wait for.
        QVERIFY(!opened);
        TestAsync::run(a1.service().idle());
        QVERIFY(opened);
        QVERIFY(a1.storedSession(b1Id).has_value());
        QVERIFY(a1.storedSession(b2Id).has_value());
        // Awaiting the finished task brings out an exception it may have stored, and makes sure
        // the coroutine is done before the locals it refers to go away.
        TestAsync::run(std::move(opening));
    }

    void unpublishedPrekeysGoOutWithTheNextBootstrap()
    {
        E2eServiceDevice &a1 = _add(accountA, a1Id);
        _fake(a1).setFailUploads(true);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, a1.bootstrap());
        // The failed bootstrap leaves ids 1 to 100 saved but unpublished, and each forced batch
        // adds another 100, so 300 prekeys wait when uploads work again.
        for (int batch = 0; batch < 2; ++batch) {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                     TestAsync::run(a1.service().ensureDeviceBootstrap(a1.port(), a1.session(), true)));
        }
        _fake(a1).setFailUploads(false);
        // Three runs are made for two uploads: the first sends 200, the second the remaining 100,
        // and the third finds nothing and makes no request.
        a1.bootstrap();
        a1.bootstrap();
        a1.bootstrap();
        // At most 200 per upload, lowest ids first.
        QCOMPARE(_directory.uploads(a1Id), (QList<QList<quint32>>{ids(1, 200), ids(201, 300)}));
    }

    // Each row refuses one of the two writes, so both directions are covered: prekeys refused in
    // the middle of a batch, and an identity refused when it would move its next id from 101 to
    // 201.
    void identityAndItsPrekeysAreSavedTogether_data()
    {
        QTest::addColumn<bool>("forcedBatch");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("first identity, its prekeys refused")
            << false << QStringLiteral("BEFORE INSERT ON e2e_one_time_prekeys WHEN NEW.prekey_id = 50");
        QTest::newRow("forced batch, the identity refused")
            << true << QStringLiteral("BEFORE INSERT ON e2e_identity WHEN NEW.next_one_time_prekey_id = 201");
    }

    // A failure between the two writes must leave neither: an identity without its prekeys is
    // never published, and a batch without the identity's next id is issued again under the
    // same ids.
    void identityAndItsPrekeysAreSavedTogether()
    {
        QFETCH(bool, forcedBatch);
        QFETCH(QString, refusal);
        E2eServiceDevice &a1 = _add(accountA, a1Id);
        if (forcedBatch) {
            a1.bootstrap();
        }
        // RAISE(ABORT) undoes only the statement that fired the trigger and leaves an open
        // transaction as it is. That nothing remains afterwards must therefore come from the
        // service undoing both writes together.
        RawSqlite(a1.databasePath())
            .exec(QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(refusal));
        QVERIFY_THROWS_EXCEPTION(
            SqliteException, TestAsync::run(a1.service().ensureDeviceBootstrap(a1.port(), a1.session(), forcedBatch)));
        // The first id of the refused batch: 1 for a new device, or 101 when a batch was already
        // published. If this prekey were found, part of the batch would have outlived the failure.
        const quint32 firstNewId = forcedBatch ? 101 : 1;
        QCOMPARE(TestAsync::run(a1.keyStore().getOneTimePrekey(firstNewId)), std::nullopt);
        if (forcedBatch) {
            QCOMPARE(a1.identity().nextOneTimePrekeyId, 101u);
        } else {
            QCOMPARE(TestAsync::run(a1.keyStore().getIdentity(a1Id)), std::nullopt);
        }

        // With the trigger gone the same step must succeed. In the forced case bootstrap() has
        // nothing to publish, so the batch has to be forced again.
        RawSqlite(a1.databasePath()).exec(QStringLiteral("DROP TRIGGER refuse"));
        a1.bootstrap();
        if (forcedBatch) {
            TestAsync::run(a1.service().ensureDeviceBootstrap(a1.port(), a1.session(), true));
        }
        // The ids of the failed batch are used again without a gap, so the uploads look as if the
        // failure had never happened.
        const QList<QList<quint32>> expected =
            forcedBatch ? QList<QList<quint32>>{ids(1, 100), ids(101, 200)} : QList<QList<quint32>>{ids(1, 100)};
        QCOMPARE(_directory.uploads(a1Id), expected);
        QCOMPARE(a1.identity().nextOneTimePrekeyId, forcedBatch ? 201u : 101u);
    }

    // The rows combine two choices: whether the bundle had a one-time prekey, and whether the late
    // copy is one already read or one that never arrived.
    void lateFirstChainMessagesLeaveWorkingSessionsAlone_data()
    {
        QTest::addColumn<bool>("withOneTimePrekeys");
        QTest::addColumn<bool>("repeatFirst");
        QTest::newRow("first message again, no one-time prekey") << false << true;
        QTest::newRow("second first-chain message late, no one-time prekey") << false << false;
        QTest::newRow("first message again, one-time prekey") << true << true;
        QTest::newRow("second first-chain message late, one-time prekey") << true << false;
    }

    // A message of a key agreement this device already took up reads with a passing session and
    // moves nothing, however far both sides have ratcheted since.
    void lateFirstChainMessagesLeaveWorkingSessionsAlone()
    {
        QFETCH(bool, withOneTimePrekeys);
        QFETCH(bool, repeatFirst);
        if (!withOneTimePrekeys) {
            _withoutOneTimePrekeys();
        }
        // Two accounts with one device each keep a single session in play, so no copy to a sibling
        // device can hide what happens to it.
        E2eServiceDevice &c1 = _add(accountC, c1Id);
        E2eServiceDevice &d1 = _add(accountD, d1Id);
        c1.bootstrap();
        d1.bootstrap();

        const EncryptedPmTarget first = copyFor(c1.sendText(serviceConversation, accountD, "a0"), d1Id);
        QCOMPARE(d1.receiveText(c1, serviceConversation, first), QStringLiteral("a0"));
        // Sent before any answer, so this is message 1 of the first chain. If repeatFirst is set
        // it arrives now and the first copy comes again later; otherwise this copy is held back
        // and arrives late.
        const EncryptedPmTarget second = copyFor(c1.sendText(serviceConversation, accountD, "a0 bis"), d1Id);
        if (repeatFirst) {
            QCOMPARE(d1.receiveText(c1, serviceConversation, second), QStringLiteral("a0 bis"));
        }
        // Checks the set-up itself: the header must show the one-time prekey exactly in the rows
        // that kept it, or the row would test something else than its name says.
        QCOMPARE(E2eSessionHeader::parse(first.sessionHeader).oneTimePrekeyId.has_value(), withOneTimePrekeys);
        const EncryptedPmTarget answer = copyFor(d1.sendText(serviceConversation, accountC, "b0"), c1Id);
        QCOMPARE(c1.receiveText(d1, serviceConversation, answer), QStringLiteral("b0"));
        // The answering side still sends no key agreement of its own.
        QVERIFY(!E2eSessionHeader::parse(answer.sessionHeader).ephemeralPublicKey);
        // By now c1 has read an answer, so this send starts a new chain, and the late copy below
        // belongs to one that both sides have left.
        _send(c1Id, accountD, "a1");

        _deliverLate(c1, d1, repeatFirst ? first : second, repeatFirst ? "a0" : "a0 bis");
        // A failure inside _deliverLate only leaves that helper. Stopping here keeps further
        // errors from covering the first one.
        if (QTest::currentTestFailed()) {
            return;
        }
        _talkBothWays(c1Id, d1Id);
    }

    void aDeviceMissingFromOneListingComesBack_data()
    {
        QTest::addColumn<bool>("withOneTimePrekeys");
        QTest::newRow("no one-time prekey") << false;
        QTest::newRow("one-time prekey") << true;
    }

    void aDeviceMissingFromOneListingComesBack()
    {
        QFETCH(bool, withOneTimePrekeys);
        if (!withOneTimePrekeys) {
            _withoutOneTimePrekeys();
        }
        _addTwoAccounts();
        E2eServiceDevice &a1 = _device(a1Id);
        E2eServiceDevice &b1 = _device(b1Id);
        // A full exchange comes first: opening, answer and another message. The session that must
        // survive the missing listing has therefore already ratcheted on both sides.
        const EncryptedPmTarget opening = copyFor(a1.sendText(serviceConversation, accountB, "a0"), b1Id);
        QCOMPARE(b1.receiveText(a1, serviceConversation, opening), QStringLiteral("a0"));
        _send(b1Id, accountA, "b0");
        _send(a1Id, accountB, "a1");

        // b1 answers while the server briefly stops listing it: its copy is on the way meanwhile.
        const EncryptedPmTarget inFlight = copyFor(b1.sendText(serviceConversation, accountA, "b1 in flight"), a1Id);
        const std::optional<StoredRatchetSession> before = a1.storedSession(b1Id);
        _directory.unlistDevice(accountB.toLongLong(), b1Id);
        const QList<EncryptedPmTarget> away = a1.sendText(serviceConversation, accountB, "while b1 is away");
        QCOMPARE(targetIds(away), (QStringList{a2Id, b2Id}));
        _deliver(a1, away, "while b1 is away");
        // The session is kept, only no copy goes to the unlisted device.
        QCOMPARE(a1.storedSession(b1Id), before);
        QCOMPARE(a1.receiveText(b1, serviceConversation, inFlight), QStringLiteral("b1 in flight"));
        _directory.listDevice(accountB.toLongLong(), b1Id);

        // Once listed again the device gets copies on the session it already has.
        _send(a1Id, accountB, "back");
        _send(b1Id, accountA, "welcome back");

        // A copy of the first session arriving late.
        _deliverLate(a1, b1, opening, "a0");
        if (QTest::currentTestFailed()) {
            return;
        }
        _talkBothWays(a1Id, b1Id);
    }

    void everyDeviceReadsEveryMessage()
    {
        _addTwoAccounts();
        const QList<EncryptedPmTarget> first = _device(a1Id).sendText(serviceConversation, accountB, "hello");
        // The user's other device and both of the peer's, in device id order, never the sender.
        QCOMPARE(targetIds(first), (QStringList{a2Id, b1Id, b2Id}));
        _deliver(_device(a1Id), first, "hello");

        // Rounds from every device in turn, so each session ratchets in both directions.
        for (int round = 0; round < 3; ++round) {
            // The order alternates between the accounts, so a device has usually heard from others
            // before its next turn. That forces new chains again and again instead of one long
            // chain per device.
            for (const QString &from : {b2Id, a2Id, b1Id, a1Id}) {
                const QString to = from.startsWith('a') ? accountB : accountA;
                _send(from, to, QStringLiteral("round %1 from %2").arg(round).arg(from));
            }
        }
        QCOMPARE(targetIds(_device(b2Id).sendText(serviceConversation, accountA, "last")), (QStringList{a1Id, a2Id, b1Id}));
    }

    void savedMessagesGoToTheUsersOtherDevices()
    {
        _addTwoAccounts();
        // When the peer is the user's own account, the peer's devices and the user's other devices
        // are the same set. a2 must still get one copy and not two.
        const QList<EncryptedPmTarget> note = _device(a1Id).sendText(serviceConversation, accountA, "note to self");
        QCOMPARE(targetIds(note), QStringList{a2Id});
        _deliver(_device(a1Id), note, "note to self");
        _send(a2Id, accountA, "seen");

        // An account with a single device has no target left once the sender is excluded, and that
        // is an error rather than an empty list of copies.
        E2eServiceDevice &c1 = _add(accountC, c1Id);
        _expectStateError([&] { c1.sendText(serviceConversation, accountC, "alone"); },
                          QStringLiteral("No E2E-ready devices are available for this PM."));
    }

    void reFetchedAndRepeatedMessagesLeaveSessionsWorking()
    {
        _addTwoAccounts();
        E2eServiceDevice &a1 = _device(a1Id);
        E2eServiceDevice &b1 = _device(b1Id);
        // Each entry keeps the text next to its copy, so the replay below can check what a copy
        // reads as long after it was sent.
        QList<std::pair<QString, EncryptedPmTarget>> toB1, toA1;
        for (int i = 0; i < 3; ++i) {
            const QList<EncryptedPmTarget> out = a1.sendText(serviceConversation, accountB, QStringLiteral("a%1").arg(i));
            _deliver(a1, out, QStringLiteral("a%1").arg(i));
            toB1.append({QStringLiteral("a%1").arg(i), copyFor(out, b1Id)});
            const QList<EncryptedPmTarget> back = b1.sendText(serviceConversation, accountA, QStringLiteral("b%1").arg(i));
            _deliver(b1, back, QStringLiteral("b%1").arg(i));
            toA1.append({QStringLiteral("b%1").arg(i), copyFor(back, a1Id)});
        }
        const std::optional<StoredRatchetSession> atB1 = b1.storedSession(a1Id);
        const std::optional<StoredRatchetSession> atA1 = a1.storedSession(b1Id);

        // History comes again, twice: whatever still reads must read right, and nothing moves
        // the sessions.
        for (int pass = 0; pass < 2; ++pass) {
            // An old copy may fail, because its key can be spent, and that error is accepted.
            // Reading as a different text is not, and the sessions compared afterwards must not
            // have moved in either case.
            for (const auto &[text, copy] : toB1) {
                try {
                    QCOMPARE(b1.receiveText(a1, serviceConversation, copy), text);
                } catch (const TalvoError &) {}
            }
            for (const auto &[text, copy] : toA1) {
                try {
                    QCOMPARE(a1.receiveText(b1, serviceConversation, copy), text);
                } catch (const TalvoError &) {}
            }
        }
        QCOMPARE(b1.storedSession(a1Id), atB1);
        QCOMPARE(a1.storedSession(b1Id), atA1);
        _talkBothWays(a1Id, b1Id);
    }

    // A copy read again before its message is stored (the program ended in between) reads from
    // the plaintext kept with the step that spent its key. Once the message is stored, the key is
    // spent for good: only a header with a key agreement can be rebuilt into a session, which
    // reads the opener's first copies again; for the answer, whose header has none, the stored
    // session's own error stands. Nothing of it moves the session.
    void aCopyReadAgainReadsFromWhatWasKeptOrAKeyAgreement_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("outcome"); // the text read, or the start of the error
        // The expected outcome doubles as the choice of check: a value beginning with "Missing" is
        // taken as the start of an error, anything else as the text to be read. The answer is
        // message 0 of b1's chain, hence counter=0.
        QTest::newRow("the answer, at the opener, not stored yet") << true << false << QStringLiteral("answer");
        QTest::newRow("the answer, at the opener, stored")
            << true << true << QStringLiteral("Missing skipped message key for device=%1 counter=0.").arg(b1Id);
        QTest::newRow("the opening, at the answerer, stored") << false << true << QStringLiteral("opening");
    }

    void aCopyReadAgainReadsFromWhatWasKeptOrAKeyAgreement()
    {
        QFETCH(bool, answer);
        QFETCH(bool, stored);
        QFETCH(QString, outcome);
        _addTwoAccounts();
        E2eServiceDevice &a1 = _device(a1Id);
        E2eServiceDevice &b1 = _device(b1Id);
        const QList<EncryptedPmTarget> opening = a1.sendText(serviceConversation, accountB, "opening");
        _deliver(a1, opening, "opening");
        const QList<EncryptedPmTarget> reply = b1.sendText(serviceConversation, accountA, "answer");
        _deliver(b1, reply, "answer");
        // The same exchange serves both directions: the answer is read again by the side that
        // opened the session, the opening by the side that answered.
        E2eServiceDevice &sender = answer ? b1 : a1;
        E2eServiceDevice &reader = answer ? a1 : b1;
        const EncryptedPmTarget again = copyFor(answer ? reply : opening, reader.deviceId());
        // Makes sure the copy is of the kind its row describes, since the outcome depends on
        // whether the header can rebuild a session.
        QCOMPARE(E2eSessionHeader::parse(again.sessionHeader).carriesKeyAgreement(), !answer);
        if (stored) {
            // Storing the message is what ends the reading from kept plaintext. Without this step
            // the copy would still read, as the first row shows.
            reader.storeReceived(sender, serviceConversation, again, answer ? "answer" : "opening");
        }
        const std::optional<StoredRatchetSession> before = reader.storedSession(sender.deviceId());
        if (outcome.startsWith(QLatin1String("Missing"))) {
            _expectStateError([&] { reader.receiveText(sender, serviceConversation, again); }, outcome);
        } else {
            QCOMPARE(reader.receiveText(sender, serviceConversation, again), outcome);
        }
        QCOMPARE(reader.storedSession(sender.deviceId()), before);
        _talkBothWays(a1Id, b1Id);
    }

    void simultaneousFirstMessagesSettleOnOneSession_data()
    {
        QTest::addColumn<bool>("aFirst");
        QTest::newRow("a's copy arrives first") << true;
        QTest::newRow("b's copy arrives first") << false;
    }

    void simultaneousFirstMessagesSettleOnOneSession()
    {
        QFETCH(bool, aFirst);
        _addTwoAccounts();
        // Both open their sessions and send before either hears from the other.
        const QList<EncryptedPmTarget> fromA = _device(a1Id).sendText(serviceConversation, accountB, "from a");
        const QList<EncryptedPmTarget> fromB = _device(b1Id).sendText(serviceConversation, accountA, "from b");
        // The order of arrival decides which side first learns of the other's session. The devices
        // must agree on the same one either way, or the rounds below stop reading.
        if (aFirst) {
            _deliver(_device(a1Id), fromA, "from a");
            _deliver(_device(b1Id), fromB, "from b");
        } else {
            _deliver(_device(b1Id), fromB, "from b");
            _deliver(_device(a1Id), fromA, "from a");
        }
        for (int round = 0; round < 2; ++round) {
            // All four devices send twice, so sessions that differed between the two sides would
            // show up as unreadable copies.
            for (const QString &from : {a1Id, b1Id, a2Id, b2Id}) {
                _send(from, from.startsWith('a') ? accountB : accountA, QStringLiteral("round %1").arg(round));
            }
        }
        // One session per pair: one side opened it, the other answered.
        QVERIFY(_device(a1Id).storedSession(b1Id)->initiatorEphemeralPublicKey.has_value()
                != _device(b1Id).storedSession(a1Id)->initiatorEphemeralPublicKey.has_value());
    }

    void skippedMessagesWithinTheWindow_data()
    {
        QTest::addColumn<int>("gap");
        QTest::newRow("exactly the window") << 200;
        QTest::newRow("one past it") << 201;
    }

    void skippedMessagesWithinTheWindow()
    {
        QFETCH(int, gap);
        E2eServiceDevice &c1 = _add(accountC, c1Id);
        E2eServiceDevice &d1 = _add(accountD, d1Id);
        c1.bootstrap();
        d1.bootstrap();
        _send(c1Id, accountD, "first");

        // The held copies carry counters 1 to gap, since "first" was 0 and has been read. The late
        // one has gap + 1, and d1 expects 1, so exactly gap messages are skipped.
        QList<EncryptedPmTarget> held;
        for (int i = 1; i <= gap; ++i) {
            held.append(copyFor(c1.sendText(serviceConversation, accountD, QStringLiteral("m%1").arg(i)), d1Id));
        }
        const EncryptedPmTarget late = copyFor(c1.sendText(serviceConversation, accountD, "late"), d1Id);
        QCOMPARE(wireCounterOf(late), quint32(gap + 1));
        if (gap > 200) {
            const std::optional<StoredRatchetSession> before = d1.storedSession(c1Id);
            _expectStateError([&] { d1.receiveText(c1, serviceConversation, late); },
                              QStringLiteral("Skipped-message window exceeded for device=%1").arg(c1Id));
            // Unlike a refused first message, this one meets an existing session, which must
            // remain as it was so that the held copies could still be read in order.
            QCOMPARE(d1.storedSession(c1Id), before);
            return;
        }
        QCOMPARE(d1.receiveText(c1, serviceConversation, late), QStringLiteral("late"));
        // The skipped ones read from their saved keys, in any order, once each.
        for (int i : {gap, 1, gap / 2}) {
            QCOMPARE(d1.receiveText(c1, serviceConversation, held[i - 1]), QStringLiteral("m%1").arg(i));
        }
        // The sender's ratchet key names the chain under which skipped keys are filed. Key 1 was
        // used above and is gone; key 2 belongs to a message nobody read and must still be there.
        const QByteArray chain = *d1.storedSession(c1Id)->remoteRatchetPublicKey;
        QVERIFY(!TestAsync::run(d1.keyStore().getSkippedMessageKey(c1Id, {chain, 1})));
        QVERIFY(TestAsync::run(d1.keyStore().getSkippedMessageKey(c1Id, {chain, 2})));
        _send(d1Id, accountC, "caught up");
    }

    void safetyNumberChangesWhenThePeerAddsADevice()
    {
        _addTwoAccounts();
        E2eServiceDevice &a1 = _device(a1Id);
        const auto security = [&](const QString &peer, std::optional<QString> stored) {
            return TestAsync::run(a1.service().buildConversationSecurity(peer, stored, a1.session()));
        };
        // The peer has published its keys, but a1 has no session with it yet, so there is no
        // number to show.
        QCOMPARE(security(accountB, std::nullopt), ConversationSecuritySnapshot::notAvailable());
        _send(a1Id, accountB, "hello");

        const ConversationSecuritySnapshot first = security(accountB, std::nullopt);
        const auto identityKey = [&](const QString &id) { return _device(id).identity().identityPublicKey; };
        QVERIFY(first.available);
        // The number covers this device's own key on one side and those of both peer devices on
        // the other; a2's key has no part in it. The peer keys are passed here in reverse order to
        // show that sorting makes the result independent of the order.
        QCOMPARE(first.safetyNumber,
                 std::optional<QString>(E2eSafetyNumber::compute(
                     {identityKey(a1Id)}, E2eSafetyNumber::dedupeAndSortKeys({identityKey(b2Id), identityKey(b1Id)}))));
        QCOMPARE(first.safetyNumber->size(), 30);
        // A change is reported by comparing with the number stored earlier. The same number gives
        // none, so the flag raised after the new device is added really comes from its key.
        QVERIFY(!security(accountB, first.safetyNumber).keyChanged);
        QVERIFY(!security(accountB, QString()).keyChanged);
        QCOMPARE(security(accountA, std::nullopt), ConversationSecuritySnapshot::notAvailable());

        _add(accountB, b3Id).bootstrap();
        // A new device in the listing is not enough in this test: the send opens a session with
        // b3, and its identity key then enters the number.
        _send(a1Id, accountB, "who is new");
        const ConversationSecuritySnapshot second = security(accountB, first.safetyNumber);
        QVERIFY(second.available);
        QVERIFY(second.keyChanged);
        QVERIFY(second.safetyNumber != first.safetyNumber);
    }

    void devicesNoLongerListedGetNoCopies()
    {
        _addTwoAccounts();
        _send(a1Id, accountB, "to both");
        // Makes sure a session exists to be kept; otherwise the last check would have nothing to
        // prove.
        QVERIFY(_device(a1Id).storedSession(b2Id));
        _directory.unlistDevice(accountB.toLongLong(), b2Id);
        QCOMPARE(targetIds(_device(a1Id).sendText(serviceConversation, accountB, "to one")), (QStringList{a2Id, b1Id}));
        // Kept, in case the device comes back or its messages are still on the way.
        QVERIFY(_device(a1Id).storedSession(b2Id));
    }

    void badBundlesOpenNoSession_data()
    {
        QTest::addColumn<bool>("swapDevice");
        QTest::newRow("signature does not verify") << false;
        QTest::newRow("bundle of another device") << true;
    }

    void badBundlesOpenNoSession()
    {
        QFETCH(bool, swapDevice);
        _addTwoAccounts();
        _directory.setBundleRewrite([swapDevice](FetchedPrekeyBundle &bundle) {
            // Only b2's bundle is spoiled, so the copies for a2 and b1 show whether one bad bundle
            // affects the others.
            if (bundle.deviceId != b2Id) {
                return;
            }
            if (swapDevice) {
                bundle.deviceId = b1Id;
            } else {
                // Flipping one bit keeps the signature's length, so it is refused by verification
                // and not for its size.
                bundle.signedPrekeySignature[0] = char(bundle.signedPrekeySignature[0] ^ 1);
            }
        });
        const QList<EncryptedPmTarget> copies = _device(a1Id).sendText(serviceConversation, accountB, "hi");
        // A bad bundle costs only its own device its copy and the send goes through, in contrast
        // to a bundle that cannot be fetched, which fails the whole set-up.
        QCOMPARE(targetIds(copies), (QStringList{a2Id, b1Id}));
        _deliver(_device(a1Id), copies, "hi");
    }

    // A device whose bundle cannot be fetched fails the set-up; the sessions opened from the
    // bundles fetched before it are kept.
    void aFailedBundleFetchKeepsTheSessionsBeforeIt()
    {
        _addTwoAccounts();
        _directory.listDevice(accountB.toLongLong(), b3Id); // listed, but published nothing
        E2eServiceDevice &a1 = _device(a1Id);
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error,
            TestAsync::run(a1.service().ensurePeerRatchetSessions(a1.port(), accountB, a1.session())));
        // b1 and b2 come before b3, so their bundles had arrived when the fetch failed. Their
        // sessions are saved in spite of the exception, and a later attempt can build on them.
        QVERIFY(TestAsync::run(a1.keyStore().getRatchetSession(b1Id)));
        QVERIFY(TestAsync::run(a1.keyStore().getRatchetSession(b2Id)));
        QVERIFY(!TestAsync::run(a1.keyStore().getRatchetSession(b3Id)));
    }

    void overlappingSendsAndReceivesKeepCountersApart()
    {
        _addTwoAccounts();
        E2eServiceDevice &a1 = _device(a1Id);
        E2eServiceDevice &b1 = _device(b1Id);
        // Opens the sessions in advance and uses counter 0, so the overlapping sends compete only
        // for the next counters.
        _send(a1Id, accountB, "opening");
        std::vector<QCoro::Task<QList<EncryptedPmTarget>>> sends;
        for (int i = 0; i < 3; ++i) {
            // The three encryptions are started before any is awaited. If two of them read the
            // same session state, they would use one counter, and so one message key, twice.
            sends.push_back(a1.service().encryptPmText(a1.port(), serviceConversation, accountB, QStringLiteral("m%1").arg(i),
                                                       std::nullopt, std::nullopt, a1.session()));
        }
        const QList<QList<EncryptedPmTarget>> sent = TestAsync::run(all(std::move(sends)));
        QSet<quint32> counters;
        std::vector<QCoro::Task<DecryptedPmPayload>> receives;
        for (const QList<EncryptedPmTarget> &copies : sent) {
            counters.insert(wireCounterOf(copyFor(copies, b1Id)));
            // The receives overlap in the same way. Each has to start from the session saved by
            // the one before, or a stale write would undo a step.
            receives.push_back(b1.receive(a1, serviceConversation, copyFor(copies, b1Id)));
        }
        QCOMPARE(counters.size(), 3);
        QStringList texts;
        for (const DecryptedPmPayload &payload : TestAsync::run(all(std::move(receives)))) {
            texts.append(*payload.text);
        }
        QCOMPARE(texts, (QStringList{"m0", "m1", "m2"}));
        // The opening and three messages make 4, which shows that no receive overwrote the
        // progress of another.
        QCOMPARE(b1.storedSession(a1Id)->receivingCounter, 4u);
        _send(b1Id, accountA, "all three arrived");
        _send(a1Id, accountB, "good");
    }

    void alteredCopiesFailAndChangeNothing()
    {
        _addTwoAccounts();
        E2eServiceDevice &a1 = _device(a1Id);
        E2eServiceDevice &b1 = _device(b1Id);
        _send(a1Id, accountB, "opening");
        _send(b1Id, accountA, "reply");
        // a1 has read a reply, so this copy starts a new chain. Reading it needs a ratchet step,
        // which makes an unchanged session after a failure a stronger result than on a running
        // chain.
        const EncryptedPmTarget copy = copyFor(a1.sendText(serviceConversation, accountB, "kept"), b1Id);
        const std::optional<StoredRatchetSession> before = b1.storedSession(a1Id);

        EncryptedPmTarget altered = copy;
        // Byte 30 lies behind the 20 bytes of length, counter and nonce, so the change hits the
        // encrypted part and is found by the tag. Cutting to 19 bytes leaves less than those fixed
        // fields and fails in parsing instead.
        altered.ciphertext[30] = char(altered.ciphertext[30] ^ 0x01);
        QVERIFY_THROWS_EXCEPTION(CryptoAuthenticationException, b1.receiveText(a1, serviceConversation, altered));
        EncryptedPmTarget cut = copy;
        cut.ciphertext.truncate(19);
        QVERIFY_THROWS_EXCEPTION(FormatException, b1.receiveText(a1, serviceConversation, cut));
        QCOMPARE(b1.storedSession(a1Id), before);
        // The unaltered copy still reads after both failures, so neither of them used up its key.
        QCOMPARE(b1.receiveText(a1, serviceConversation, copy), QStringLiteral("kept"));

        // A first copy from an unknown device cannot be read without its header.
        E2eServiceDevice &c1 = _add(accountC, c1Id);
        // c1 has no session with a1, and without a header it cannot build one, so the call fails
        // before decryption is tried. That the ciphertext was made for b1 therefore has no effect.
        EncryptedPmTarget headerless = copy;
        headerless.sessionHeader.clear();
        _expectStateError(
            [&] {
                TestAsync::run(c1.service().decryptPmMessage(headerless.ciphertext, c1.port(), serviceConversation,
                                                             std::nullopt, a1Id, accountA, c1.session(), std::nullopt));
            },
            QStringLiteral("Missing X3DH header for a new encrypted device session."));
    }

    // Copies of one device decrypted in one database job read as they would one by one: each
    // with the session the one before left, a copy that cannot be read failing alone, and a copy
    // of another device ending the run.
    void copiesOfOneDeviceAreDecryptedTogether_data()
    {
        // An empty entry in "read" stands for a copy that failed but kept its place in the
        // results. When the run ends early the list is shorter instead: one entry for four copies.
        QTest::addColumn<QString>("spoiled");
        QTest::addColumn<QStringList>("read");
        QTest::newRow("every copy reads") << QString() << QStringList{"m0", "m1", "m2", "m3"};
        QTest::newRow("an altered copy fails alone") << "altered" << QStringList{"m0", "", "m2", "m3"};
        QTest::newRow("a cut copy fails alone") << "cut" << QStringList{"m0", "", "m2", "m3"};
        QTest::newRow("a copy of another device ends the run") << "other device" << QStringList{"m0"};
    }

    void copiesOfOneDeviceAreDecryptedTogether()
    {
        QFETCH(QString, spoiled);
        QFETCH(QStringList, read);
        _addTwoAccounts();
        E2eServiceDevice &a1 = _device(a1Id);
        E2eServiceDevice &b1 = _device(b1Id);
        _send(a1Id, accountB, "opening");
        QList<ReceivedPmCopy> copies;
        for (int i = 0; i < 4; ++i) {
            const EncryptedPmTarget copy = copyFor(a1.sendText(serviceConversation, accountB, QStringLiteral("m%1").arg(i)), b1Id);
            copies.append(ReceivedPmCopy{copy.ciphertext, serviceConversation, std::nullopt, a1Id, accountA, copy.sessionHeader});
        }
        // The copy at index 1 is the one changed, so there is a good copy before it and two behind
        // it. These show whether a failure holds up the rest of the run.
        if (spoiled == "altered") {
            copies[1].ciphertext[30] = char(copies[1].ciphertext[30] ^ 0x01);
        } else if (spoiled == "cut") {
            copies[1].ciphertext.truncate(19);
        } else if (spoiled == "other device") {
            copies[1].senderDeviceId = a2Id;
        }
        const quint64 jobsBefore = b1.database().db()->jobsPosted();
        const QList<PmDecryption> results =
            TestAsync::run(b1.service().decryptPmMessagesOfDevice(copies, b1.session()));
        // The four copies take one database job together. Reading them one by one would raise the
        // count further even if the texts were right.
        QCOMPARE(b1.database().db()->jobsPosted(), jobsBefore + 1);
        QStringList texts;
        for (const PmDecryption &result : results) {
            // A result holds either a payload or a failure, never both and never neither. The "?"
            // below marks a payload without text, so that it cannot pass for a failed copy.
            QCOMPARE(bool(result.payload), !result.failure);
            texts.append(result.payload ? result.payload->text.value_or(QStringLiteral("?")) : QString());
        }
        QCOMPARE(texts, read);
        _talkBothWays(a1Id, b1Id);
    }

    void mediaTravelsAsABlobWithItsKeyInTheMessage()
    {
        _addTwoAccounts();
        E2eServiceDevice &a1 = _device(a1Id);
        const QByteArray photo(70'000, '\x42');
        // The photo is encrypted once under a key of its own, and only that key travels in the
        // per-device copies. A large file therefore need not be encrypted again for each device.
        const EncryptedMediaBlob blob = a1.service().encryptMediaBlob(photo);
        QCOMPARE(blob.blob.size(), photo.size() + E2eMediaBlob::overhead);
        const QList<EncryptedPmTarget> copies = TestAsync::run(
            a1.service().encryptPmMedia(a1.port(), 1, serviceConversation, accountB, QString(), "media-ref-1", blob.key,
                                        "image/png", photo.size(), std::nullopt, a1.session(), 9));
        for (const EncryptedPmTarget &copy : copies) {
            E2eServiceDevice &receiver = _device(copy.targetDeviceId);
            const DecryptedPmPayload payload = TestAsync::run(receiver.receive(a1, serviceConversation, copy));
            QCOMPARE(payload.contentType, 1);
            QCOMPARE(payload.mediaRef, std::optional<QString>("media-ref-1"));
            QCOMPARE(payload.size, std::optional<qint64>(photo.size()));
            QCOMPARE(payload.replyTo, std::optional<qint64>(9));
            // The media message was sent without a caption, and the receiver must see that as an
            // absent text.
            QVERIFY(!payload.text);
            QCOMPARE(receiver.service().decryptMediaBlob(blob.blob, *payload.mediaKey), photo);
        }

        QByteArray altered = blob.blob;
        altered[100] = char(altered[100] ^ 0x80);
        QVERIFY_THROWS_EXCEPTION(CryptoAuthenticationException, a1.service().decryptMediaBlob(altered, blob.key));
        // Returns the message of a FormatException, or a null string if decryption goes through. A
        // failed tag throws another type and passes through, so the two comparisons below also
        // prove that the form is checked before the content.
        const auto formatError = [&](const QByteArray &bytes) {
            try {
                a1.service().decryptMediaBlob(bytes, blob.key);
            } catch (const FormatException &error) {
                return error.message();
            }
            return QString();
        };
        QCOMPARE(formatError(blob.blob.left(28)), QStringLiteral("Encrypted media blob is truncated."));
        // The first byte is the version. Only that byte is replaced and the length kept, so the
        // blob is refused for its version and not for its size.
        QCOMPARE(formatError(QByteArray(1, '\x02') + blob.blob.mid(1)),
                 QStringLiteral("Unsupported encrypted media version."));
    }
};

TALVO_TEST_GUILESS_MAIN(TestE2eService)
#include "tst_e2eservice.moc"
