/*
 * Drives one GroupCallMediaService per simulated device and checks two views of it: the list of
 * snapshots it published and the one it holds at the moment. init() starts a new media room
 * server, _access() signs a token with that server's key, _join() runs the connect to its end, and
 * a test then compares the published order or polls for what has to travel through the server.
 * Tests of timeouts replace the clock and move it in steps, while the sockets go on in real time.
 * Devices are locals of a test, so they are disposed of before cleanup() drops the server.
 */
#include "calls/group/GroupCallMediaService.h"
#include "calls/rtc/PipelineTeardown.h"
#include "server/mediaroom/MediaRoomServer.h"
#include "server/mediaroom/MediaRoomToken.h"
#include "platform/AsyncTask.h"
#include "support/AudioListening.h"
#include "support/FakeClock.h"
#include "support/TestAsync.h"
#include "support/TestMediaSources.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QTest>

#include <memory>

using devserver::MediaRoomGrant;
using devserver::MediaRoomKey;
using devserver::MediaRoomServer;
using devserver::MediaRoomToken;

using State = GroupCallMediaConnectionState;
using Published = std::optional<GroupCallMediaSnapshot>;

Q_DECLARE_METATYPE(MediaRoomParticipant)

// The group voice media service against the development media room server over TLS, with fake
// microphones: what it publishes as rooms are joined, fail, drop and are left.

namespace {

constexpr int groupCallWaitMs = 20000;

// One device: a service with its own tone, an output that listens, and everything it published.
struct GroupCallDevice
{
    // The tone is set before the service gets the factory. Both callbacks capture this, so a
    // device has to stay where it was built. Subscribing does not itself add an entry:
    // setMutedWithoutARoomDoesNothing counts on an empty list after construction.
    explicit GroupCallDevice(double tone)
    {
        sources->setToneFrequency(tone);
        service = std::make_unique<GroupCallMediaService>(
            MediaRoomClientOptions{sources, heard, TestTls::clientConfiguration()});
        subscription = service->onStateChanged().subscribe(
            [this](const Published &snapshot) { published.append(snapshot); }, nullptr, [this] { closed = true; });
    }

    // Runs the disposal to its end while the members the service and the callbacks use are still
    // there. In disposeClosesTheFeedForGood this is the second dispose() of the same service, so a
    // repeated call has to finish too.
    ~GroupCallDevice()
    {
        if (service) {
            TestAsync::run(service->dispose());
        }
    }

    State state() const
    {
        const auto snapshot = service->currentSnapshot();
        return snapshot ? snapshot->connectionState : State::idle;
    }

    std::optional<GroupCallMediaParticipantSnapshot> participant(const QString &uin) const
    {
        const auto snapshot = service->currentSnapshot();
        for (const auto &participant : snapshot ? snapshot->participants : QList<GroupCallMediaParticipantSnapshot>()) {
            if (participant.uin == uin) {
                return participant;
            }
        }
        return std::nullopt;
    }

    std::shared_ptr<TestMediaSourceFactory> sources = std::make_shared<TestMediaSourceFactory>();
    std::shared_ptr<ListeningAudioOutput> heard = std::make_shared<ListeningAudioOutput>();
    std::unique_ptr<GroupCallMediaService> service;
    QList<Published> published;
    bool closed = false;
    // Declared last, so it is destroyed first: published and closed, which its callbacks write to,
    // are still alive then.
    Subscription subscription;
};

MediaRoomParticipant participantWith(const QString &identity, const QMap<QString, QString> &attributes)
{
    MediaRoomParticipant participant;
    participant.sid = QStringLiteral("PA_1");
    participant.identity = identity;
    participant.attributes = attributes;
    participant.muted = false;
    participant.speaking = true;
    return participant;
}

} // namespace

class TestGroupCallMediaService : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MediaRoomServer> _server;

    // room is what the service asks for, tokenRoom what the token grants; empty means the same
    // room. With room-1 and room-9 the two disagree, which is one of the refusal cases.
    GroupCallMediaAccess _access(const QString &uin, const QString &room = QStringLiteral("room-1"),
                                 const QString &tokenRoom = QString(), int expiresInSecs = 3600) const
    {
        MediaRoomGrant grant;
        grant.identity = QStringLiteral("talvo:uin:") + uin;
        grant.room = tokenRoom.isEmpty() ? room : tokenRoom;
        grant.attributes.insert(QStringLiteral("uin"), uin);
        // Starts two hours back, so that an expiry in the past still leaves a proper span: with
        // expiresInSecs -60 the token was valid from 7200 s to 60 s ago, and expiry is the one
        // thing wrong with it.
        grant.notBefore = Clock::instance().now().addSecs(-7200);
        grant.expires = Clock::instance().now().addSecs(expiresInSecs);
        return GroupCallMediaAccess{room, _server->url(), MediaRoomToken::sign(grant, _server->key())};
    }

    // Joins and waits until the join has settled (connected, or failed).
    static void _join(GroupCallDevice &device, const GroupCallMediaAccess &access)
    {
        TestAsync::run(device.service->connect(access));
    }

    // Runs the task while the fake clock moves on in steps, until it is done.
    template<typename T>
    static void _runAdvancing(QCoro::Task<T> task, FakeClock &clock, std::chrono::milliseconds step)
    {
        // Shared with the coroutine, which runs detached: if the loop below gives up first, the
        // flag has to outlive this function.
        const auto done = std::make_shared<bool>(false);
        // Takes both values as parameters and captures nothing: parameters live in the coroutine's
        // frame, while captures would go with the lambda when this function returns. An exception
        // counts as done too; callers judge the outcome by the snapshots.
        auto wrapped = [](QCoro::Task<T> task, std::shared_ptr<bool> done) -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (...) {
            }
            *done = true;
        };
        startDetached(wrapped(std::move(task), done), QStringLiteral("test"));
        // Each round gives the event loop 10 ms of real time for sockets and continuations, then
        // moves the fake clock once. At 500 ms a step, 15 s of fake time take 30 rounds; the limit
        // of 200 rounds is 100 s. The clock also moves in the round in which the task ends, so a
        // measured time can be one step too long.
        for (int i = 0; i < 200 && !*done; ++i) {
            QTest::qWait(10);
            clock.advance(step);
        }
        QVERIFY(*done);
    }

private Q_SLOTS:
    void init()
    {
        _server = std::make_unique<MediaRoomServer>(MediaRoomKey::generate());
        QVERIFY(_server->listen());
    }

    void cleanup()
    {
        _server.reset();
        // The connections' pipelines stop in the background: all of them, before the process ends.
        QTRY_COMPARE_WITH_TIMEOUT(pipelineTeardownsInFlight(), 0, groupCallWaitMs);
    }

    void uinFromIdentity_data()
    {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("uin"); // empty: none
        QTest::newRow("plain") << QStringLiteral("talvo:uin:42") << QStringLiteral("42");
        QTest::newRow("trimmed") << QStringLiteral("talvo:uin: 42 ") << QStringLiteral("42");
        // The text after the last marker is taken, 77; a search from the front would yield
        // 1:uin:77.
        QTest::newRow("several parts, the last counts") << QStringLiteral("a:uin:1:uin:77") << QStringLiteral("77");
        QTest::newRow("no marker") << QStringLiteral("talvo:42") << QString();
        QTest::newRow("nothing after it") << QStringLiteral("talvo:uin:  ") << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void uinFromIdentity()
    {
        QFETCH(QString, identity);
        QFETCH(QString, uin);
        QCOMPARE(GroupCallMediaService::_parseUinFromIdentity(identity).value_or(QString()), uin);
    }

    void participantSnapshot_data()
    {
        QTest::addColumn<MediaRoomParticipant>("participant");
        QTest::addColumn<QString>("uin"); // empty: left out
        const QString uin = QStringLiteral("uin");
        QTest::newRow("attribute") << participantWith(QStringLiteral("someone"), {{uin, QStringLiteral("42")}})
                                   << QStringLiteral("42");
        QTest::newRow("attribute before identity")
            << participantWith(QStringLiteral("talvo:uin:7"), {{uin, QStringLiteral(" 42 ")}}) << QStringLiteral("42");
        QTest::newRow("identity") << participantWith(QStringLiteral("talvo:uin:42"), {}) << QStringLiteral("42");
        // A uin attribute that is present decides the matter even when blank: its trimmed value is
        // empty, so the participant is left out although the identity would give 42. The identity
        // counts when the attribute is missing, as in the row above.
        QTest::newRow("blank attribute, identity not consulted")
            << participantWith(QStringLiteral("talvo:uin:42"), {{uin, QStringLiteral("  ")}}) << QString();
        QTest::newRow("neither") << participantWith(QStringLiteral("someone"), {}) << QString();
    }

    void participantSnapshot()
    {
        QFETCH(MediaRoomParticipant, participant);
        QFETCH(QString, uin);
        const auto snapshot = GroupCallMediaService::_participantSnapshot(participant);
        if (uin.isEmpty()) {
            QVERIFY(!snapshot);
            return;
        }
        QCOMPARE(snapshot, (GroupCallMediaParticipantSnapshot{uin, false, true}));
    }

    void twoDevicesHearEachOtherAndSeeMuting()
    {
        GroupCallDevice ann(440);
        GroupCallDevice bo(880);
        _join(ann, _access(QStringLiteral("1")));
        _join(bo, _access(QStringLiteral("2")));
        QCOMPARE(ann.state(), State::connected);
        QCOMPARE(bo.state(), State::connected);
        // The reset before joining, then the new client, not yet connected.
        QCOMPARE(ann.published[0], Published());
        QCOMPARE(ann.published[1]->connectionState, State::idle);
        // hearsTone() can also answer nothing, so the test waits for a definite true here and for
        // a definite false after the mute, instead of negating one result.
        QTRY_VERIFY_WITH_TIMEOUT(bo.heard->hearsTone(440) == std::optional<bool>(true), groupCallWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(ann.heard->hearsTone(880) == std::optional<bool>(true), groupCallWaitMs);
        // The local participant first.
        QTRY_COMPARE_WITH_TIMEOUT(ann.service->currentSnapshot()->participants.size(), 2, groupCallWaitMs);
        QCOMPARE(ann.service->currentSnapshot()->participants.first().uin, QStringLiteral("1"));
        QTRY_VERIFY_WITH_TIMEOUT(bo.service->currentSnapshot()->speakingUins.contains(QStringLiteral("1")), groupCallWaitMs);

        TestAsync::run(ann.service->setMuted(true));
        QVERIFY(ann.service->currentSnapshot()->muted);
        QVERIFY(ann.published.last()->muted);
        QTRY_VERIFY_WITH_TIMEOUT(bo.participant(QStringLiteral("1")) && bo.participant(QStringLiteral("1"))->muted,
                                 groupCallWaitMs);
        // Has to come after Bo has seen the mute: audio heard before it contains the 440 tone and
        // would count against the silence awaited next.
        bo.heard->forget();
        QTRY_VERIFY_WITH_TIMEOUT(bo.heard->hearsTone(440) == std::optional<bool>(false), groupCallWaitMs);

        TestAsync::run(ann.service->disconnect());
        QCOMPARE(ann.published.last(), Published());
        QTRY_VERIFY_WITH_TIMEOUT(!bo.participant(QStringLiteral("1")), groupCallWaitMs);
    }

    void connectToAnotherRoomLeavesTheFirst()
    {
        GroupCallDevice ann(440);
        _join(ann, _access(QStringLiteral("1")));
        QCOMPARE(ann.state(), State::connected);
        ann.published.clear();

        _join(ann, _access(QStringLiteral("1"), QStringLiteral("room-2")));
        // Checked first because the lines below index up to 3. Leaving room-1 gives entries 0 and
        // 1 (disconnecting, then empty), joining room-2 gives 2 and 3 (the empty reset, then
        // idle), so two empty entries in a row are expected. The states between idle and connected
        // are left open, hence last() for the end.
        QVERIFY(ann.published.size() >= 4);
        QCOMPARE(ann.published[0]->roomId, QStringLiteral("room-1"));
        QCOMPARE(ann.published[0]->connectionState, State::disconnecting);
        QCOMPARE(ann.published[1], Published());
        QCOMPARE(ann.published[2], Published());
        QCOMPARE(ann.published[3]->roomId, QStringLiteral("room-2"));
        QCOMPARE(ann.published[3]->connectionState, State::idle);
        QCOMPARE(ann.published.last()->connectionState, State::connected);
        QCOMPARE(_server->participants(QStringLiteral("room-2")), QStringList({QStringLiteral("talvo:uin:1")}));
        QTRY_VERIFY_WITH_TIMEOUT(_server->participants(QStringLiteral("room-1")).isEmpty(), groupCallWaitMs);

        // The same room again: already there, nothing happens.
        ann.published.clear();
        _join(ann, _access(QStringLiteral("1"), QStringLiteral("room-2")));
        QVERIFY(ann.published.isEmpty());
    }

    void refusedTokensFail_data()
    {
        QTest::addColumn<QString>("tokenRoom");
        QTest::addColumn<int>("expiresInSecs");
        QTest::addColumn<bool>("badSignature");
        QTest::newRow("bad signature") << QString() << 3600 << true;
        QTest::newRow("expired") << QString() << -60 << false;
        QTest::newRow("another room") << QStringLiteral("room-9") << 3600 << false;
    }

    void refusedTokensFail()
    {
        QFETCH(QString, tokenRoom);
        QFETCH(int, expiresInSecs);
        QFETCH(bool, badSignature);
        // The development server admits only its live rooms.
        _server->setRoomCheck([](const QString &room) { return room == QStringLiteral("room-1"); });
        GroupCallDevice ann(440);
        GroupCallMediaAccess access = _access(QStringLiteral("1"), QStringLiteral("room-1"), tokenRoom, expiresInSecs);
        if (badSignature) {
            access.token.chop(2);
            access.token += QStringLiteral("AA");
        }
        _join(ann, access);
        const Published last = ann.published.last();
        QCOMPARE(last->connectionState, State::failed);
        QVERIFY2(last->error && last->error->contains(QStringLiteral("401")), qPrintable(last->error.value_or(QString())));
        // One connect, one refusal: the service does not try again with a token that was turned
        // down.
        QCOMPARE(_server->refusedCount(), 1);
    }

    void aStalledServerFailsAfterFifteenSecondsAndALaterConnectJoins()
    {
        // Declared before the device, so the fake clock is in place when the service is built and
        // still there when the device's destructor disposes of it.
        ScopedFakeClock fake;
        GroupCallDevice ann(440);
        _server->setStalled(true);
        _runAdvancing(ann.service->connect(_access(QStringLiteral("1"))), fake.clock, std::chrono::milliseconds(500));
        const Published failed = ann.published.last();
        QCOMPARE(failed->connectionState, State::failed);
        QCOMPARE(failed->error, QStringLiteral("The media server did not answer in time"));
        QVERIFY(fake.clock.nowMs() - 1'700'000'000'000 >= 15000);

        _server->setStalled(false);
        _join(ann, _access(QStringLiteral("1")));
        QCOMPARE(ann.state(), State::connected);
        QCOMPARE(ann.published.last()->error, std::optional<QString>());
    }

    void leavingAStalledServerIsBounded()
    {
        ScopedFakeClock fake;
        GroupCallDevice ann(440);
        _server->setStalled(true);
        // Detached, because waiting for this connect would block: the server does not answer and
        // the clock stands still. The test goes on once the state is connecting, so that
        // disconnect() meets a join under way.
        startDetached(ann.service->connect(_access(QStringLiteral("1"))), QStringLiteral("test.connect"));
        QTRY_COMPARE(ann.state(), State::connecting);
        const qint64 start = fake.clock.nowMs();
        _runAdvancing(ann.service->disconnect(), fake.clock, std::chrono::milliseconds(1000));
        // _runAdvancing() may add one step of 1000 ms after the task has ended, so leaving that
        // takes 8 s of fake time can read as 9000 here.
        QVERIFY(fake.clock.nowMs() - start <= 9000);
        QCOMPARE(ann.published.last(), Published());
        QCOMPARE(ann.service->currentSnapshot(), Published());
    }

    void aDroppedConnectionReconnects()
    {
        GroupCallDevice ann(440);
        _join(ann, _access(QStringLiteral("1")));
        ann.published.clear();
        _server->dropConnections();
        QTRY_VERIFY_WITH_TIMEOUT(!ann.published.isEmpty(), groupCallWaitMs);
        QCOMPARE(ann.published.first()->connectionState, State::reconnecting);
        QTRY_COMPARE_WITH_TIMEOUT(ann.state(), State::connected, groupCallWaitMs);
        QCOMPARE(ann.published.last()->error, std::optional<QString>());
    }

    void aServerThatStaysGoneFailsWithTheReason()
    {
        ScopedFakeClock fake;
        GroupCallDevice ann(440);
        _join(ann, _access(QStringLiteral("1")));
        QCOMPARE(ann.state(), State::connected);
        // Stops the server but keeps the object, whose key and port are used again further down to
        // bring it back in the same place.
        _server->stop();
        // Moves the clock by hand, since there is no task to wait for: the reconnect attempts run
        // inside the service. 200 rounds of 250 ms give them up to 50 s of fake time.
        for (int i = 0; i < 200 && ann.published.last()->connectionState != State::failed; ++i) {
            QTest::qWait(10);
            fake.clock.advance(std::chrono::milliseconds(250));
        }
        const Published failed = ann.published.last();
        QCOMPARE(failed->connectionState, State::failed);
        QVERIFY(failed->error && !failed->error->isEmpty());
        QVERIFY(std::any_of(ann.published.begin(), ann.published.end(), [](const Published &p) {
            return p && p->connectionState == State::reconnecting;
        }));

        // A failed room is replaced by the next connect for it, once the server is back.
        QVERIFY(_server->listen(_server->port()));
        _join(ann, _access(QStringLiteral("1")));
        QCOMPARE(ann.state(), State::connected);
    }

    void markUnavailableReportsFailedWithoutARoom()
    {
        GroupCallDevice ann(440);
        ann.service->markUnavailable(QStringLiteral("room-7"));
        QCOMPARE(ann.published.size(), 1);
        GroupCallMediaSnapshot expected;
        expected.roomId = QStringLiteral("room-7");
        expected.connectionState = State::failed;
        expected.error = GroupCallMediaService::unavailableError;
        QCOMPARE(ann.published.last(), Published(expected));
        // The feed and the held state differ here: failed is published once, while
        // currentSnapshot() keeps the same room and error but says idle.
        expected.connectionState = State::idle;
        QCOMPARE(ann.service->currentSnapshot(), Published(expected));
    }

    void setMutedWithoutARoomDoesNothing()
    {
        GroupCallDevice ann(440);
        TestAsync::run(ann.service->setMuted(true));
        QVERIFY(ann.published.isEmpty());
        QCOMPARE(ann.sources->sourcesMade(), 0);
    }

    void disposeClosesTheFeedForGood()
    {
        GroupCallDevice ann(440);
        _join(ann, _access(QStringLiteral("1")));
        ann.published.clear();
        TestAsync::run(ann.service->dispose());
        // Disposal ends the feed through the closed callback, without publishing the disconnecting
        // and empty snapshots that a change of room produces.
        QVERIFY(ann.closed);
        QVERIFY(ann.published.isEmpty());
        TestAsync::run(ann.service->connect(_access(QStringLiteral("1"))));
        ann.service->markUnavailable(QStringLiteral("room-1"));
        QVERIFY(ann.published.isEmpty());
        QCOMPARE(ann.service->currentSnapshot(), Published());
        // The disposal takes the device out of the room at the server as well, though not
        // necessarily by the time dispose() is done, so this is polled.
        QTRY_VERIFY_WITH_TIMEOUT(_server->participants(QStringLiteral("room-1")).isEmpty(), groupCallWaitMs);
    }
};

TALVO_TEST_GUILESS_MAIN(TestGroupCallMediaService)
#include "tst_groupcallmediaservice.moc"
