#include "calls/group/MediaRoomException.h"
#include "calls/group/MediaRoomSignalling.h"
#include "calls/rtc/PipelineTeardown.h"
#include "server/mediaroom/MediaRoomServer.h"
#include "server/mediaroom/MediaRoomToken.h"
#include "ScriptedMediaRoomServer.h"
#include "support/FakeClock.h"
#include "support/TestAsync.h"
#include "support/TestRegistry.h"
#include "support/TestTls.h"

#include <QTest>
#include <QWebSocket>

#include <memory>

using devserver::MediaRoomGrant;
using devserver::MediaRoomKey;
using devserver::MediaRoomServer;
using devserver::MediaRoomToken;

// The signalling connection of a join: against the development media room server for what it
// says, and against a scripted socket for what a misbehaving server does.

namespace {

constexpr int signallingWaitMs = 10000;

// Everything one signalling connection reported.
struct Heard
{
    explicit Heard(MediaRoomSignalling &signalling)
        : responses(signalling.responses().subscribe(
              [this](const livekit::SignalResponse &response) { received.append(response); })),
          lostSubscription(signalling.lost().subscribe([this](const QString &reason) { lost.append(reason); }))
    {}

    QList<livekit::SignalResponse> of(livekit::SignalResponse::MessageCase kind) const
    {
        QList<livekit::SignalResponse> found;
        for (const auto &response : received) {
            if (response.message_case() == kind) {
                found.append(response);
            }
        }
        return found;
    }

    QList<livekit::SignalResponse> received;
    QStringList lost;
    Subscription responses;
    Subscription lostSubscription;
};

QString tokenFor(const MediaRoomKey &key, const QString &identity, const QString &room = QStringLiteral("room-1"))
{
    MediaRoomGrant grant;
    grant.identity = identity;
    grant.room = room;
    grant.notBefore = Clock::instance().now().addSecs(-10);
    grant.expires = Clock::instance().now().addSecs(3600);
    return MediaRoomToken::sign(grant, key);
}

} // namespace

class TestMediaRoomSignalling : public QObject
{
    Q_OBJECT

private:
    static std::unique_ptr<MediaRoomSignalling> _signalling()
    {
        return std::make_unique<MediaRoomSignalling>(TestTls::clientConfiguration());
    }

    static void _openScripted(MediaRoomSignalling &signalling, ScriptedMediaRoomServer &server)
    {
        TestAsync::run(signalling.open(server.url(), QStringLiteral("token")));
        QTRY_VERIFY_WITH_TIMEOUT(server.socket(), signallingWaitMs);
    }

private Q_SLOTS:
    // The development server's peer connections of a participant who left stop in the background.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(pipelineTeardownsInFlight(), 0, 20000); }

    void buildsTheJoinAddress_data()
    {
        QTest::addColumn<QString>("mediaUrl");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");
        const QString query = QStringLiteral("auto_subscribe=1&protocol=13&sdk=cpp&version=0.2.0");
        QTest::newRow("https") << "https://media.example" << "t1" << "wss://media.example/rtc?access_token=t1&" + query;
        QTest::newRow("http with port and slash") << "http://127.0.0.1:7880/" << "t1"
                                                  << "ws://127.0.0.1:7880/rtc?access_token=t1&" + query;
        QTest::newRow("wss under a path") << " wss://media.example/group/ " << "t1"
                                          << "wss://media.example/group/rtc?access_token=t1&" + query;
        QTest::newRow("ws on loopback") << "WS://localhost" << "t1" << "ws://localhost/rtc?access_token=t1&" + query;
        QTest::newRow("ws on another loopback address")
            << "ws://127.0.0.2:7880" << "t1" << "ws://127.0.0.2:7880/rtc?access_token=t1&" + query;
        QTest::newRow("ws on ipv6 loopback") << "ws://[::1]:7880" << "t1" << "ws://[::1]:7880/rtc?access_token=t1&" + query;
        QTest::newRow("query and fragment dropped") << "wss://media.example/?a=1#f" << "t1"
                                                    << "wss://media.example/rtc?access_token=t1&" + query;
        QTest::newRow("token characters encoded") << "wss://media.example" << "a+b&c=d e"
                                                  << "wss://media.example/rtc?access_token=a%2Bb%26c%3Dd%20e&" + query;
    }

    void buildsTheJoinAddress()
    {
        QFETCH(QString, mediaUrl);
        QFETCH(QString, token);
        QFETCH(QString, expected);
        QCOMPARE(MediaRoomSignalling::joinUrl(mediaUrl, token).toString(QUrl::FullyEncoded), expected);
    }

    void refusesAnAddressThatIsNoWebAddress_data()
    {
        QTest::addColumn<QString>("mediaUrl");
        QTest::newRow("empty") << "";
        QTest::newRow("other scheme") << "ftp://media.example";
        QTest::newRow("no host") << "wss:///rtc";
        QTest::newRow("no scheme") << "media.example";
    }

    void refusesAnAddressThatIsNoWebAddress()
    {
        QFETCH(QString, mediaUrl);
        QVERIFY_THROWS_EXCEPTION(MediaRoomException, MediaRoomSignalling::joinUrl(mediaUrl, QStringLiteral("t")));
    }

    void refusesAPlainAddressOutsideThisMachine_data()
    {
        QTest::addColumn<QString>("mediaUrl");
        QTest::newRow("ws") << "ws://media.example";
        QTest::newRow("http") << "HTTP://media.example:7880/";
        QTest::newRow("ws to a private address") << "ws://10.0.0.1";
        QTest::newRow("loopback name as a subdomain") << "ws://localhost.media.example";
    }

    // The token travels in the address's query: only an encrypted connection may carry it off the machine.
    void refusesAPlainAddressOutsideThisMachine()
    {
        QFETCH(QString, mediaUrl);
        try {
            MediaRoomSignalling::joinUrl(mediaUrl, QStringLiteral("secret-token"));
            QFAIL("a plain address was taken");
        } catch (const MediaRoomException &e) {
            QVERIFY2(e.message().contains(QStringLiteral("wss://")), qPrintable(e.message()));
            QVERIFY(!e.message().contains(QStringLiteral("secret-token")));
        }
    }

    void joinsAndHearsWhoElseJoinsAndLeaves()
    {
        MediaRoomServer server(MediaRoomKey::generate());
        QVERIFY(server.listen());
        auto ann = _signalling();
        Heard annHeard(*ann);
        TestAsync::run(ann->open(server.url(), tokenFor(server.key(), QStringLiteral("talvo:uin:1"))));
        QTRY_COMPARE_WITH_TIMEOUT(annHeard.of(livekit::SignalResponse::kJoin).size(), 1, signallingWaitMs);
        const livekit::JoinResponse join = annHeard.received.first().join();
        QCOMPARE(join.room().name(), "room-1");
        QCOMPARE(join.participant().identity(), "talvo:uin:1");
        QCOMPARE(join.other_participants_size(), 0);
        QVERIFY(join.subscriber_primary());
        QCOMPARE(join.ping_interval(), 5);
        QCOMPARE(join.ping_timeout(), 15);

        auto bo = _signalling();
        Heard boHeard(*bo);
        TestAsync::run(bo->open(server.url(), tokenFor(server.key(), QStringLiteral("talvo:uin:2"))));
        QTRY_COMPARE_WITH_TIMEOUT(boHeard.of(livekit::SignalResponse::kJoin).size(), 1, signallingWaitMs);
        QCOMPARE(boHeard.received.first().join().other_participants(0).identity(), "talvo:uin:1");
        QTRY_COMPARE_WITH_TIMEOUT(annHeard.of(livekit::SignalResponse::kUpdate).size(), 1, signallingWaitMs);
        const livekit::ParticipantInfo boInfo = annHeard.of(livekit::SignalResponse::kUpdate).last().update().participants(0);
        QCOMPARE(boInfo.identity(), "talvo:uin:2");
        QCOMPARE(server.participants(QStringLiteral("room-1")), QStringList({"talvo:uin:1", "talvo:uin:2"}));

        livekit::SignalRequest leave;
        leave.mutable_leave()->set_reason(livekit::CLIENT_INITIATED);
        bo->send(leave);
        QTRY_COMPARE_WITH_TIMEOUT(annHeard.of(livekit::SignalResponse::kUpdate).size(), 2, signallingWaitMs);
        const livekit::ParticipantInfo gone = annHeard.of(livekit::SignalResponse::kUpdate).last().update().participants(0);
        QCOMPARE(gone.sid(), boInfo.sid());
        QCOMPARE(gone.state(), livekit::ParticipantInfo::DISCONNECTED);
        QVERIFY(gone.version() > boInfo.version());
        QCOMPARE(server.participants(QStringLiteral("room-1")), QStringList({"talvo:uin:1"}));
        QVERIFY(annHeard.lost.isEmpty());
    }

    void hearsTheServerAskItToLeave()
    {
        MediaRoomServer server(MediaRoomKey::generate());
        QVERIFY(server.listen());
        auto ann = _signalling();
        Heard heard(*ann);
        TestAsync::run(ann->open(server.url(), tokenFor(server.key(), QStringLiteral("talvo:uin:1"))));
        QTRY_COMPARE_WITH_TIMEOUT(heard.of(livekit::SignalResponse::kJoin).size(), 1, signallingWaitMs);
        server.removeParticipant(QStringLiteral("talvo:uin:1"), livekit::PARTICIPANT_REMOVED);
        QTRY_COMPARE_WITH_TIMEOUT(heard.of(livekit::SignalResponse::kLeave).size(), 1, signallingWaitMs);
        const livekit::LeaveRequest leave = heard.of(livekit::SignalResponse::kLeave).first().leave();
        QCOMPARE(leave.reason(), livekit::PARTICIPANT_REMOVED);
        QCOMPARE(leave.action(), livekit::LeaveRequest::DISCONNECT);
    }

    void failsToOpenWithATokenTheServerRefuses()
    {
        MediaRoomServer server(MediaRoomKey::generate());
        QVERIFY(server.listen());
        auto signalling = _signalling();
        try {
            TestAsync::run(signalling->open(server.url(), tokenFor(MediaRoomKey::generate(), QStringLiteral("x"))));
            QFAIL("opened with a foreign token");
        } catch (const MediaRoomException &e) {
            QVERIFY2(e.message().contains(QStringLiteral("401")), qPrintable(e.message()));
        }
        QCOMPARE(server.refusedCount(), 1);
        QVERIFY(!signalling->isOpen());
    }

    void failsToOpenWhereNobodyListens()
    {
        MediaRoomServer server(MediaRoomKey::generate());
        QVERIFY(server.listen());
        const QString url = server.url();
        server.stop();
        auto signalling = _signalling();
        QVERIFY_THROWS_EXCEPTION(MediaRoomException, TestAsync::run(signalling->open(url, QStringLiteral("t"))));
    }

    void pingsAndCountsAMissingPongAsLost()
    {
        ScopedFakeClock fake;
        ScriptedMediaRoomServer server;
        auto signalling = _signalling();
        Heard heard(*signalling);
        _openScripted(*signalling, server);
        server.sendJoin(5, 15);
        QTRY_COMPARE_WITH_TIMEOUT(heard.received.size(), 1, signallingWaitMs);

        fake.clock.advance(std::chrono::seconds(5));
        QTRY_COMPARE_WITH_TIMEOUT(server.pings(), 1, signallingWaitMs);
        // A pong ends the wait for it.
        livekit::SignalResponse pong;
        pong.mutable_pong_resp()->set_last_ping_timestamp(server.requests.last().ping_req().timestamp());
        server.send(pong);
        QTest::qWait(100);
        fake.clock.advance(std::chrono::seconds(10));
        QTRY_COMPARE_WITH_TIMEOUT(server.pings(), 3, signallingWaitMs);
        QVERIFY(heard.lost.isEmpty());
        QCOMPARE(heard.received.size(), 1); // pongs are the signalling's own business

        // Unanswered: 15 s after the first unanswered ping (at 10 s) the connection counts as lost.
        fake.clock.advance(std::chrono::seconds(9));
        QVERIFY(heard.lost.isEmpty());
        fake.clock.advance(std::chrono::seconds(1));
        QCOMPARE(heard.lost, QStringList({"Media server stopped answering pings"}));
        QVERIFY(!signalling->isOpen());
    }

    void losesTheConnectionOnAnUnreadableFrame_data()
    {
        QTest::addColumn<bool>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("binary garbage") << false << "Media server sent an unreadable message";
        QTest::newRow("text frame") << true << "Media server sent a text message";
    }

    void losesTheConnectionOnAnUnreadableFrame()
    {
        QFETCH(bool, text);
        QFETCH(QString, reason);
        ScriptedMediaRoomServer server;
        auto signalling = _signalling();
        Heard heard(*signalling);
        _openScripted(*signalling, server);
        if (text) {
            server.socket()->sendTextMessage(QStringLiteral("{}"));
        } else {
            server.socket()->sendBinaryMessage(QByteArray("\xff\xff\xff", 3));
        }
        QTRY_COMPARE_WITH_TIMEOUT(heard.lost, QStringList({reason}), signallingWaitMs);
        QVERIFY(heard.received.isEmpty());
    }

    void keepsTheNewestTokenAndPassesOnWhatItDoesNotUse()
    {
        ScriptedMediaRoomServer server;
        auto signalling = _signalling();
        Heard heard(*signalling);
        _openScripted(*signalling, server);
        QCOMPARE(signalling->token(), QStringLiteral("token"));
        livekit::SignalResponse refresh;
        refresh.set_refresh_token("newer");
        server.send(refresh);
        livekit::SignalResponse quality;
        quality.mutable_connection_quality()->add_updates()->set_participant_sid("PA_1");
        server.send(quality);
        // A message from a newer protocol: a field this client has no name for.
        server.socket()->sendBinaryMessage(QByteArray("\xd2\x07\x00", 3));
        QTRY_COMPARE_WITH_TIMEOUT(heard.received.size(), 2, signallingWaitMs);
        QCOMPARE(signalling->token(), QStringLiteral("newer"));
        QCOMPARE(heard.received.first().message_case(), livekit::SignalResponse::kConnectionQuality);
        QCOMPARE(heard.received.last().message_case(), livekit::SignalResponse::MESSAGE_NOT_SET);
        QVERIFY(heard.lost.isEmpty());
    }

    void reportsADroppedConnectionOnceAndNothingAfterClose()
    {
        ScriptedMediaRoomServer server;
        auto dropped = _signalling();
        Heard droppedHeard(*dropped);
        _openScripted(*dropped, server);
        server.socket()->abort();
        QTRY_COMPARE_WITH_TIMEOUT(droppedHeard.lost.size(), 1, signallingWaitMs);
        QVERIFY(droppedHeard.lost.first().startsWith(QStringLiteral("Media server connection lost")));

        auto closed = _signalling();
        Heard closedHeard(*closed);
        TestAsync::run(closed->open(server.url(), QStringLiteral("token")));
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size() + int(server.socket() != nullptr), 1, signallingWaitMs);
        closed->close();
        QTest::qWait(200);
        QVERIFY(closedHeard.lost.isEmpty());
        QCOMPARE(droppedHeard.lost.size(), 1);
    }
};

TALVO_TEST_GUILESS_MAIN(TestMediaRoomSignalling)
#include "tst_mediaroomsignalling.moc"
