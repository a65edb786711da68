/*
 * Checks what an in-memory record of database facts may answer while reads and writes are still
 * running, and when it must say that it does not know. Each job gets a ticket from post(), and
 * tickets follow the order of posting, while reports may come in any order. A write is announced
 * before it is done, which withdraws the old answer, and only a report that no later write has
 * overtaken may restore one. The tests feed such reports by hand; no job really runs, so every
 * order can be played exactly.
 */
#include "db/SqliteDatabase.h"
#include "e2e/E2eKeyFacts.h"
#include "support/TestRegistry.h"

#include <QTest>

namespace {

const QString factsDeviceA = QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000a");
const QString factsDeviceB = QStringLiteral("bbbbbbbb-0000-4000-8000-00000000000b");

// One report about the session of deviceA, in the order the jobs finished. `job` numbers the jobs
// in the order they were posted; `usable` is what the job found or wrote.
struct SessionEvent
{
    // There is no kind for a failed write. It shows as a writing that is never followed by a
    // written.
    enum Kind { read, writing, written, allRead };
    Kind kind;
    int job;
    bool usable = false;
};

using SessionEvents = QList<SessionEvent>;

// What the facts tell of the session of a device.
enum class Told { unknown, none, kept };

// The unusable case is a default fact, with no peer and no key.
E2eKeyFacts::SessionFact sessionOf(bool usable)
{
    return usable ? E2eKeyFacts::SessionFact{true, QStringLiteral("2"), QByteArray(32, 'k')}
                  : E2eKeyFacts::SessionFact();
}

// Keeps the empty optional apart from false: the first means that the database has to be asked,
// the second that there is known to be no usable session.
Told told(const std::optional<bool> &usable)
{
    return !usable ? Told::unknown : *usable ? Told::kept : Told::none;
}

std::shared_ptr<SqliteDatabase> database()
{
    return std::make_shared<SqliteDatabase>(QString());
}

LocalE2eIdentity identityOf(const QString &deviceId, quint32 nextPrekeyId)
{
    LocalE2eIdentity identity;
    identity.deviceId = deviceId;
    identity.identityPublicKey = QByteArray(32, 'i');
    identity.nextOneTimePrekeyId = nextPrekeyId;
    return identity;
}

} // namespace

// Lets the test table hold these types in its columns. The macro has to stand at global scope,
// hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(SessionEvents)
Q_DECLARE_METATYPE(Told)

class TestE2eKeyFacts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sessionFactFollowsTheOrderOfJobs_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::addColumn<SessionEvents>("events");
        QTest::addColumn<Told>("expected");

        using E = SessionEvent;
        QTest::newRow("nothing known") << 0 << SessionEvents{} << Told::unknown;
        QTest::newRow("a read teaches") << 1 << SessionEvents{{E::read, 0, true}} << Told::kept;
        // The value read is about to be replaced, so it may no longer be given out, even though
        // nothing new is known yet.
        QTest::newRow("a write under way makes it unknown")
            << 2 << SessionEvents{{E::read, 0, true}, {E::writing, 1}} << Told::unknown;
        // The read has the lower ticket and reports late. It saw the row as it was before the
        // write, so its answer would be out of date.
        QTest::newRow("a read posted before a write under way teaches nothing")
            << 2 << SessionEvents{{E::writing, 1}, {E::read, 0, true}} << Told::unknown;
        QTest::newRow("a written value is learnt")
            << 1 << SessionEvents{{E::writing, 0}, {E::written, 0, true}} << Told::kept;
        QTest::newRow("a failed write leaves it unknown") << 1 << SessionEvents{{E::writing, 0}} << Told::unknown;
        // Job 0 did finish, but job 1 is still to change the same row. Only the report of the last
        // announced write settles the question.
        QTest::newRow("an earlier write does not answer for a later one under way")
            << 2 << SessionEvents{{E::writing, 0}, {E::writing, 1}, {E::written, 0, true}} << Told::unknown;
        QTest::newRow("the later write decides")
            << 2 << SessionEvents{{E::writing, 0}, {E::writing, 1}, {E::written, 0, true}, {E::written, 1, false}}
            << Told::none;
        QTest::newRow("a read posted after a write teaches")
            << 2 << SessionEvents{{E::writing, 0}, {E::written, 0, true}, {E::read, 1, false}} << Told::none;
        // A read of all rows that does not name the device is an answer too: known to have none,
        // not unknown.
        QTest::newRow("every row read without the device: none") << 1 << SessionEvents{{E::allRead, 0}} << Told::none;
        QTest::newRow("every row read with the device")
            << 1 << SessionEvents{{E::read, 0, true}, {E::allRead, 0, true}} << Told::kept;
        // The read of all rows was posted first, so the device missing from it may be the one that
        // job 1 is just adding.
        QTest::newRow("every row read before a write of the device under way")
            << 2 << SessionEvents{{E::writing, 1}, {E::allRead, 0}} << Told::unknown;
        // The full read has the later ticket, so the device's absence from it overrides the
        // session that job 0 had found.
        QTest::newRow("every row read after the device's session went")
            << 2 << SessionEvents{{E::read, 0, true}, {E::allRead, 1}} << Told::none;
    }

    void sessionFactFollowsTheOrderOfJobs()
    {
        QFETCH(int, jobs);
        QFETCH(SessionEvents, events);
        QFETCH(Told, expected);

        const std::shared_ptr<SqliteDatabase> open = database();
        E2eKeyFacts facts;
        QList<quint64> tickets;
        // All tickets are drawn before any report is made, so an event can name a later job and
        // still come first.
        for (int i = 0; i < jobs; ++i) {
            tickets.append(facts.post(open));
        }
        for (const SessionEvent &event : events) {
            const quint64 ticket = tickets[event.job];
            switch (event.kind) {
            case SessionEvent::read:
                facts.sessionRead(ticket, factsDeviceA, sessionOf(event.usable));
                break;
            case SessionEvent::writing:
                facts.sessionWriting(ticket, factsDeviceA);
                break;
            case SessionEvent::written:
                facts.sessionWritten(ticket, factsDeviceA, sessionOf(event.usable));
                break;
            case SessionEvent::allRead:
                facts.allSessionsRead(ticket, event.usable ? QSet<QString>{factsDeviceA} : QSet<QString>{});
                break;
            }
        }
        QCOMPARE(told(facts.usableSession(factsDeviceA)), expected);
    }

    void everySessionReadAnswersForDevicesNeverSeen()
    {
        const std::shared_ptr<SqliteDatabase> open = database();
        E2eKeyFacts facts;
        const quint64 ticket = facts.post(open);
        // B has never been mentioned, so nothing is known of it. After the full read below, the
        // same question has a definite answer.
        QCOMPARE(facts.usableSession(factsDeviceB), std::nullopt);
        facts.sessionRead(ticket, factsDeviceA, sessionOf(true));
        facts.allSessionsRead(ticket, {factsDeviceA});
        QCOMPARE(facts.usableSession(factsDeviceA), std::optional<bool>(true));
        QCOMPARE(facts.usableSession(factsDeviceB), std::optional<bool>(false));
    }

    // The conversation's safety number comes from these keys: any row that may be the peer's and
    // is not known sends the question to the database.
    void identityKeysOfAUserNeedEveryRowKnown()
    {
        const std::shared_ptr<SqliteDatabase> open = database();
        E2eKeyFacts facts;
        const QString peer = QStringLiteral("2");
        const E2eKeyFacts::SessionFact keyA{true, peer, QByteArray(32, 'a')};
        const E2eKeyFacts::SessionFact keyB{true, peer, QByteArray(32, 'b')};
        // Tells whose row it is without giving the key, so the row counts for the peer but leaves
        // the list of keys incomplete.
        const E2eKeyFacts::SessionFact keyUnread{true, peer, std::nullopt};

        const quint64 everyRow = facts.post(open);
        facts.sessionRead(everyRow, factsDeviceA, keyUnread);
        QCOMPARE(facts.identityKeysOfUser(peer), std::nullopt);
        facts.allSessionsRead(everyRow, {factsDeviceA});
        QCOMPARE(facts.identityKeysOfUser(peer), std::nullopt);
        // User 3 has no row among those read, so the answer is a known empty list. For the peer it
        // stays unknown until the key of A has been read.
        QCOMPARE(facts.identityKeysOfUser(QStringLiteral("3")), std::optional<QList<QByteArray>>(QList<QByteArray>()));

        const quint64 rowsOfPeer = facts.post(open);
        facts.sessionRead(rowsOfPeer, factsDeviceA, keyA);
        QCOMPARE(facts.identityKeysOfUser(peer), std::optional<QList<QByteArray>>({*keyA.peerIdentityKey}));

        // A device of anyone may become the peer's.
        const quint64 write = facts.post(open);
        facts.sessionWriting(write, factsDeviceB);
        // While the row of B is being written its owner is open, so even the answer for user 3,
        // known a moment ago, is withdrawn.
        QCOMPARE(facts.identityKeysOfUser(QStringLiteral("3")), std::nullopt);
        facts.sessionWritten(write, factsDeviceB, keyB);
        // An unknown answer becomes an empty list, which fails the comparison instead of reading
        // an empty optional. Sorting keeps the test independent of the order in which the keys are
        // returned.
        QList<QByteArray> keys = facts.identityKeysOfUser(peer).value_or(QList<QByteArray>());
        std::sort(keys.begin(), keys.end());
        QCOMPARE(keys, (QList<QByteArray>{*keyA.peerIdentityKey, *keyB.peerIdentityKey}));
    }

    void identityIsLearntFromReadsAndWrites()
    {
        const std::shared_ptr<SqliteDatabase> open = database();
        E2eKeyFacts facts;
        const quint64 read = facts.post(open);
        // The read found no identity. The getter then gives the same nullopt as when nothing has
        // been read.
        facts.identityRead(read, factsDeviceA, std::nullopt);
        QCOMPARE(facts.identity(factsDeviceA), std::nullopt);

        const quint64 write = facts.post(open);
        facts.identityWriting(write, factsDeviceA);
        facts.identityWritten(write, identityOf(factsDeviceA, 101));
        QCOMPARE(facts.identity(factsDeviceA)->nextOneTimePrekeyId, 101u);

        // A forced batch under way: the old identity is not given out meanwhile.
        const quint64 batch = facts.post(open);
        // Giving out the old identity here would also give out 101 as the next prekey id while the
        // batch that moves it to 201 is being written.
        facts.identityWriting(batch, factsDeviceA);
        QCOMPARE(facts.identity(factsDeviceA), std::nullopt);
        facts.identityWritten(batch, identityOf(factsDeviceA, 201));
        QCOMPARE(facts.identity(factsDeviceA)->nextOneTimePrekeyId, 201u);
        QCOMPARE(facts.identity(factsDeviceB), std::nullopt);
    }

    void unuploadedPrekeysAreKnownOnlyUntilNewOnesAreWritten()
    {
        const std::shared_ptr<SqliteDatabase> open = database();
        E2eKeyFacts facts;
        // False covers not knowing as well, so a caller may skip the work only on true.
        QVERIFY(!facts.noUnuploadedPrekeys());
        facts.unuploadedPrekeysRead(facts.post(open), true);
        QVERIFY(facts.noUnuploadedPrekeys());
        facts.prekeysWriting(facts.post(open));
        QVERIFY(!facts.noUnuploadedPrekeys());
    }

    void anotherDatabaseStartsWithNothingKnown()
    {
        const std::shared_ptr<SqliteDatabase> first = database();
        const std::shared_ptr<SqliteDatabase> second = database();
        E2eKeyFacts facts;
        const quint64 identityRead = facts.post(first);
        const quint64 sessionsRead = facts.post(first);
        // One fact of each kind is stored for the first database, so that any kind surviving the
        // switch would show below.
        facts.identityRead(identityRead, factsDeviceA, identityOf(factsDeviceA, 101));
        facts.unuploadedPrekeysRead(sessionsRead, true);
        facts.sessionRead(sessionsRead, factsDeviceA, sessionOf(true));
        facts.allSessionsRead(sessionsRead, {factsDeviceA});
        // Drawn before the switch but reported after it, as a job still running at that moment
        // would do.
        const quint64 late = facts.post(first);

        facts.use(second);
        QCOMPARE(facts.identity(factsDeviceA), std::nullopt);
        QVERIFY(!facts.noUnuploadedPrekeys());
        QCOMPARE(facts.usableSession(factsDeviceA), std::nullopt);
        // B was known to have no session, through the full read of the first database. That
        // negative answer must be forgotten as well.
        QCOMPARE(facts.usableSession(factsDeviceB), std::nullopt);
        // What a job of the first database reports after the switch is not about this one.
        facts.sessionRead(late, factsDeviceB, sessionOf(true));
        facts.identityRead(late, factsDeviceA, identityOf(factsDeviceA, 101));
        QCOMPARE(facts.usableSession(factsDeviceB), std::nullopt);
        QCOMPARE(facts.identity(factsDeviceA), std::nullopt);
    }
};

TALVO_TEST_GUILESS_MAIN(TestE2eKeyFacts)

#include "tst_e2ekeyfacts.moc"
